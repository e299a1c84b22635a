#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {

// How the bytes of a file become the bytes of its lines. Single-byte and UTF-8 files are
// their lines' bytes; UTF-16 files are converted to UTF-8 as they are read and back as they
// are written, so that every line of the program is single-byte text or UTF-8.
enum class TByteForm { SingleByte, Utf8, Utf16Le, Utf16Be };

// The byte order mark of the form ("" for single-byte text), as it stands in the file.
std::string_view ByteOrderMarkOf(TByteForm form) noexcept;
// Whether the form's files are converted to UTF-8 lines.
inline bool IsUtf16(TByteForm form) noexcept {
  return form == TByteForm::Utf16Le || form == TByteForm::Utf16Be;
}

struct TJudgement {
  TByteForm form = TByteForm::SingleByte;
  bool byteOrderMark = false;  // the file starts with the form's mark
};

// The one judge of a file's encoding, for the window and the batch alike. It takes the bytes
// of a sample (the whole of a regular file, the first MiB of a pipe) in order, in pieces of
// any size, and then judges them:
// - a byte order mark decides: UTF-8, UTF-16LE or UTF-16BE;
// - else UTF-16 without a mark, when the 0 bytes fall on every other byte through the sample
//   (ZerosLookLikeUtf16);
// - else UTF-8, when the text before the first 0 byte holds well-formed multi-byte sequences
//   and at most one byte that begins none for every 100 of them, so that a stray byte does
//   not turn a UTF-8 file into single-byte text;
// - else single-byte text.
class TEncodingJudge final {
 public:
  // size, when known, is the sample's whole length: once the bytes left could no longer make
  // the text UTF-8, counting stops, which saves reading a single-byte file sequence by sequence.
  // With zerosOnly, only the 0 bytes are counted (FirstZero, ZerosLookLikeUtf16), for a file
  // whose encoding is named.
  explicit TEncodingJudge(std::optional<std::uint64_t> size = std::nullopt, bool zerosOnly = false)
      : m_size(size), m_utf8Counted(zerosOnly) {}

  void Take(std::string_view bytes) noexcept;

  // The verdict on the bytes taken. Unless `whole`, they are only the start of the text: a
  // sequence cut short at their end counts as the character it begins.
  TJudgement Verdict(bool whole) const noexcept;

  // Whether the 0 bytes taken fall on every other byte, as in UTF-16 text: at least two,
  // one in 64 code units or more, nearly all of them on the same side of the units.
  bool ZerosLookLikeUtf16() const noexcept;

  std::uint64_t BytesTaken() const noexcept { return m_taken; }
  // The offset of the first 0 byte, and of the first 0 code unit of UTF-16 text (two 0 bytes
  // at an even offset), when one was taken.
  std::optional<std::uint64_t> FirstZero() const noexcept { return m_firstZero; }
  std::optional<std::uint64_t> FirstZeroUnit() const noexcept { return m_firstZeroUnit; }

 private:
  void CountUtf8(std::string_view text) noexcept;
  void CountZeros(std::string_view bytes) noexcept;
  bool Utf8Hopeless() const noexcept;

  std::optional<std::uint64_t> m_size;
  std::uint64_t m_taken = 0;
  std::string m_start;  // the first bytes, for the byte order mark
  // Sequences of the text before its first 0 byte.
  std::uint64_t m_sequences = 0;
  std::uint64_t m_strays = 0;
  std::string m_cut;                  // a sequence begun at the end of the last piece
  bool m_utf8Counted;                 // the text has ended at a 0 byte, or can no longer be UTF-8
  std::uint64_t m_zeros[2] = {0, 0};  // at even and at odd offsets
  bool m_zeroAtEvenEnd = false;       // the last piece ended with a 0 byte at an even offset
  std::optional<std::uint64_t> m_firstZero;
  std::optional<std::uint64_t> m_firstZeroUnit;
};

}  // namespace vellumtrim
