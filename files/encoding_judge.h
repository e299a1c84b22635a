#pragma once

#include <atomic>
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

// The offset of the first 0 code unit of UTF-16 bytes (two 0 bytes at an even offset), or npos.
std::size_t FindZeroUnit(std::string_view bytes) noexcept;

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

  // What the judges of the parts of one sample share, so that they stop counting once the
  // whole can no longer be UTF-8.
  struct TShared {
    explicit TShared(std::uint64_t sampleSize) : size(sampleSize) {}
    const std::uint64_t size;
    std::atomic<std::uint64_t> taken{0};
    std::atomic<std::uint64_t> sequences{0};
    std::atomic<std::uint64_t> strays{0};
    std::atomic<bool> zeroSeen{false};
    std::atomic<bool> hopeless{false};
  };
  // A judge of the part of a sample from `offset` on. The part starts at a byte from 1 to 127,
  // which no character and no code unit crosses; its byte order mark is not looked for, and
  // its offsets count from the sample's start.
  TEncodingJudge(std::uint64_t offset, bool zerosOnly, TShared& shared)
      : m_utf8Counted(zerosOnly), m_offset(offset), m_part(offset > 0), m_shared(&shared) {}
  // Takes the counts of the part that follows the bytes taken, as if its bytes had been taken.
  void Append(const TEncodingJudge& next) noexcept;

  // The verdict on the bytes taken. Unless `whole`, they are only the start of the text: a
  // sequence cut short at their end counts as the character it begins.
  TJudgement Verdict(bool whole) const noexcept;

  // Whether the 0 bytes taken fall on every other byte, as in UTF-16 text: at least two,
  // one in 64 code units or more, nearly all of them on the same side of the units.
  bool ZerosLookLikeUtf16() const noexcept;

  std::uint64_t BytesTaken() const noexcept { return m_offset + m_taken; }
  // The offset of the first 0 byte, and of the first 0 code unit of UTF-16 text (two 0 bytes
  // at an even offset), when one was taken.
  std::optional<std::uint64_t> FirstZero() const noexcept { return m_firstZero; }
  std::optional<std::uint64_t> FirstZeroUnit() const noexcept { return m_firstZeroUnit; }

 private:
  void CountUtf8(std::string_view text) noexcept;
  void CountZeros(std::string_view bytes) noexcept;
  bool Utf8Hopeless() const noexcept;
  void Share(std::uint64_t taken, std::uint64_t sequences, std::uint64_t strays) noexcept;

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
  bool m_zeroEnded = false;  // the text ended at a 0 byte
  std::uint64_t m_offset = 0;
  bool m_part = false;
  TShared* m_shared = nullptr;
  bool m_stoppedByShared = false;
  bool m_hopeless = false;  // the shared word, once the parts are joined

  friend TEncodingJudge JudgeFile(int fd, std::uint64_t offset, std::uint64_t size, bool zerosOnly,
                                  std::uint64_t partBytes);
};

// Judges the `size` bytes of a regular file from `offset` on, read with pread in parts of at
// least partBytes, on a few threads at once (in the page cache, the counting costs more than
// the reading); values other than the default are for tests. The verdict is the one that one
// judge taking every byte in order gives. Throws EReadError "Stream read error", with the
// system's reason as its detail, when a read fails.
inline constexpr std::uint64_t kJudgedPartBytes = std::uint64_t{64} << 20;
TEncodingJudge JudgeFile(int fd, std::uint64_t offset, std::uint64_t size, bool zerosOnly,
                         std::uint64_t partBytes = kJudgedPartBytes);

}  // namespace vellumtrim
