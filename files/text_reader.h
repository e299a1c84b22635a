#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/block_reader.h"
#include "files/converting_reader.h"
#include "files/huge_buffer.h"
#include "files/transcoder.h"

namespace vellumtrim {

// The text of an input, a block at a time, as the window's load and the batch's stream both
// read it: the bytes come from a TBlockReader (a regular file on its threads, straight into
// the caller's memory when it gives some), UTF-16 is converted to UTF-8 lines' text, a block
// ahead on a thread of its own, and the text ends at its first 0 byte (the 0 code unit of
// UTF-16), which is kept as a 0 byte at the end of the text and told where it stood.
// A new encoding of the bytes, or a faster way to read them, belongs here, once.
class TTextReader final {
 public:
  TTextReader(int fd, std::size_t blockBytes, const TBlockReadOptions& options = {});

  // The input's bytes as they come: for its start, which the caller gathers and judges, and
  // hands to Text, before it reads the rest through Next.
  TBlockReader& Bytes() noexcept { return m_reader; }
  bool RegularFile() const noexcept { return m_reader.RegularFile(); }

  // The byte order mark, `bytes` long, stands at the start and is no part of the text.
  void SetAsideMark(std::size_t bytes) noexcept { m_read = bytes; }
  // The bytes, from the next given to Text on, are UTF-16, converted by decoder.
  void DecodeUtf16(std::unique_ptr<TTranscoder> decoder) noexcept {
    m_decoder = std::move(decoder);
  }
  bool DecodesUtf16() const noexcept { return m_decoder != nullptr; }

  // The text of bytes of the input read through Bytes, in order: UTF-16 converted, up to its 0
  // code unit, which becomes a 0 byte. Empty for bytes that hold only part of a character.
  // `zero` is where they hold their first 0 byte, when the reader has looked. Valid until the
  // next call.
  std::string_view Text(std::string_view bytes, std::optional<std::size_t> zero = std::nullopt);
  // From here on UTF-16 is converted ahead, where that cannot block and where more than a
  // block is to come: a file whose first read fell short has ended, and a thread would cost
  // more than its conversion. `ended`: the caller has come to the text's end already.
  void DecodeAhead(bool ended);
  // The text of the next block, valid until the next call; none at the end of the input.
  std::optional<std::string_view> Next();
  // The text Next or Text gave last was looked through and holds no 0 byte.
  bool HoldsNoZero() const noexcept { return m_holdsNoZero; }

  // The bytes of the input read so far, the mark set aside included: once the input has
  // ended, or while nothing is decoded ahead, which counts them on its own thread.
  std::uint64_t BytesRead() const noexcept { return m_read; }
  bool DecodesAhead() const noexcept { return m_ahead.has_value(); }
  // Where the text ended at a 0 byte (a 0 code unit), counted in the input's bytes.
  std::optional<std::uint64_t> ZeroAt() const noexcept {
    return m_zeroSeen ? std::optional<std::uint64_t>(m_zeroAt) : std::nullopt;
  }
  // What was read as UTF-16 holds no UTF-16: a lone surrogate before the end of the text, or
  // half a code unit at the input's end. Asked once the text has ended.
  bool NotUtf16() const noexcept {
    return m_decoder && (m_decoder->Failed() || (!m_zeroSeen && m_odd));
  }

 private:
  // Writes from the start of text, grown as it needs, the UTF-8 of a block of UTF-16 up to its
  // 0 code unit, which becomes a 0 byte; the bytes written.
  std::size_t Decode(std::string_view block, THugeBuffer& text);

  TBlockReader m_reader;
  const std::size_t m_blockBytes;
  std::uint64_t m_read = 0;  // bytes of the input, as they came
  bool m_zeroSeen = false;
  std::uint64_t m_zeroAt = 0;
  bool m_holdsNoZero = false;
  std::unique_ptr<TTranscoder> m_decoder;
  std::optional<THugeBuffer> m_decoded;  // the text of a block decoded when asked
  std::optional<char> m_odd;             // the byte of a code unit cut by the end of a block
  // Decodes the UTF-16 of a regular file ahead of the taker; last, so that it stops before
  // what it works on goes.
  std::optional<TConvertingReader> m_ahead;
};

}  // namespace vellumtrim
