#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/encoding_judge.h"

namespace vellumtrim {

// Converts the text of a UTF-16 file to the UTF-8 of its lines and back. The line files know
// no codec of their own: the program's text layer makes these and hands them down.
class TTranscoder {
 public:
  virtual ~TTranscoder() = default;
  // Appends to utf8 the characters of the next bytes of the file. A code unit or a surrogate
  // pair cut by the end of `bytes` waits for the next call.
  virtual void Decode(std::string_view bytes, std::string& utf8) = 0;
  // Whether the bytes decoded so far held something that is no character (a lone surrogate),
  // which the lines hold as U+FFFD and a save could not give back.
  virtual bool Failed() const = 0;
  // Appends to bytes the file's form of whole UTF-8 characters.
  virtual void Encode(std::string_view utf8, std::string& bytes) = 0;
};

// Makes a transcoder for a UTF-16 form.
using TMakeTranscoder = std::function<std::unique_ptr<TTranscoder>(TByteForm form)>;

}  // namespace vellumtrim
