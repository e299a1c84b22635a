#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/encoding_judge.h"

namespace vellumtrim {

// Converts the text of a UTF-16 file to the UTF-8 of its lines and back. The line files know
// no codec of their own: the program's text layer makes these and hands them down. Each
// conversion writes straight into the memory its caller reads or writes next.
class TTranscoder {
 public:
  virtual ~TTranscoder() = default;

  // The most bytes that Decode writes for the next `bytes` bytes of the file: 3 a code unit,
  // with the 3 bytes that a call before may have left waiting.
  static constexpr std::size_t DecodedBytesMost(std::size_t bytes) noexcept {
    return (bytes + 3) / 2 * 3;
  }
  // The most bytes that Encode writes for `utf8`: 2 a byte.
  static constexpr std::size_t EncodedBytesMost(std::size_t utf8) noexcept { return 2 * utf8; }

  // Writes to utf8, which has room for DecodedBytesMost(bytes.size()), the characters of the
  // next bytes of the file; the bytes written. A code unit or a surrogate pair cut by the end
  // of `bytes` waits for the next call.
  virtual std::size_t Decode(std::string_view bytes, char* utf8) = 0;
  // Whether the bytes decoded so far held something that is no character (a lone surrogate),
  // which the lines hold as U+FFFD and a save could not give back.
  virtual bool Failed() const = 0;
  // Writes to bytes, which has room for EncodedBytesMost(utf8.size()) at an even address, the
  // file's form of whole UTF-8 characters; the bytes written.
  virtual std::size_t Encode(std::string_view utf8, char* bytes) = 0;

  // The same, appended to a string.
  void Decode(std::string_view bytes, std::string& utf8) {
    const std::size_t at = utf8.size();
    utf8.resize(at + DecodedBytesMost(bytes.size()));
    utf8.resize(at + Decode(bytes, utf8.data() + at));
  }
  void Encode(std::string_view utf8, std::string& bytes) {
    const std::size_t at = bytes.size();
    bytes.resize(at + EncodedBytesMost(utf8.size()));
    bytes.resize(at + Encode(utf8, bytes.data() + at));
  }
};

// Makes a transcoder for a UTF-16 form.
using TMakeTranscoder = std::function<std::unique_ptr<TTranscoder>(TByteForm form)>;

}  // namespace vellumtrim
