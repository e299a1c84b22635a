#include "files/encoding_judge.h"

#include <algorithm>
#include <cstring>

#include "core/utf8_characters.h"

namespace vellumtrim {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
// Counting goes in steps of this many bytes, so that a single-byte file is given up early.
constexpr std::size_t kCountingStep = std::size_t{64} << 10;

bool IsHigh(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

// The length the lead byte of a sequence asks for (2 to 4).
std::size_t SequenceLength(char lead) noexcept {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
}

}  // namespace

std::string_view ByteOrderMarkOf(TByteForm form) noexcept {
  switch (form) {
    case TByteForm::Utf8:
      return kUtf8Mark;
    case TByteForm::Utf16Le:
      return kUtf16LeMark;
    case TByteForm::Utf16Be:
      return kUtf16BeMark;
    case TByteForm::SingleByte:
      break;
  }
  return {};
}

void TEncodingJudge::Take(std::string_view bytes) noexcept {
  if (m_start.size() < kUtf8Mark.size()) {
    m_start.append(bytes.substr(0, kUtf8Mark.size() - m_start.size()));
  }
  CountZeros(bytes);
  while (!bytes.empty()) {
    const std::string_view step = bytes.substr(0, kCountingStep);
    if (!m_utf8Counted) {
      const std::size_t zero = step.find('\0');
      CountUtf8(step.substr(0, zero));
      if (zero != std::string_view::npos) {
        // The text ends at its 0 byte: a sequence begun before it is cut short for good.
        m_strays += m_cut.size();
        m_cut.clear();
        m_utf8Counted = true;
      }
    }
    m_taken += step.size();
    bytes.remove_prefix(step.size());
    if (!m_utf8Counted && Utf8Hopeless()) m_utf8Counted = true;
  }
}

void TEncodingJudge::CountUtf8(std::string_view text) noexcept {
  if (!m_cut.empty()) {
    // The sequence begun in the last piece, completed from this one.
    const std::size_t missing = SequenceLength(m_cut[0]) - m_cut.size();
    if (text.size() < missing &&
        Utf8CutSequenceBytes(std::string(m_cut).append(text)) == m_cut.size() + text.size()) {
      m_cut.append(text);
      return;
    }
    const std::string joined = std::string(m_cut).append(text.substr(0, missing));
    if (Utf8CharacterBytes(joined, 0) == joined.size()) {
      ++m_sequences;
      text.remove_prefix(missing);
    } else {
      // The lead begins no sequence, and the continuation bytes after it none either: the
      // bytes of this piece are read afresh.
      m_strays += m_cut.size();
    }
    m_cut.clear();
  }
  const std::size_t cut = Utf8CutSequenceBytes(text);
  m_cut.assign(text.substr(text.size() - cut));
  text.remove_suffix(cut);
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    if (size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (!IsHigh(data[at])) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8CharacterBytes(text, at);
    if (length == 1) {
      ++m_strays;
    } else {
      ++m_sequences;
    }
    at += length;
  }
}

void TEncodingJudge::CountZeros(std::string_view bytes) noexcept {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  if (m_zeroAtEvenEnd && !bytes.empty() && bytes[0] == '\0' && !m_firstZeroUnit) {
    m_firstZeroUnit = m_taken - 1;
  }
  m_zeroAtEvenEnd = false;
  for (const char* p = begin; p < end;) {
    p = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    const std::uint64_t offset = m_taken + static_cast<std::uint64_t>(p - begin);
    if (!m_firstZero) m_firstZero = offset;
    ++m_zeros[offset & 1];
    if ((offset & 1) == 0 && !m_firstZeroUnit) {
      if (p + 1 < end && p[1] == '\0') {
        m_firstZeroUnit = offset;
      } else if (p + 1 == end) {
        m_zeroAtEvenEnd = true;
      }
    }
    ++p;
  }
}

bool TEncodingJudge::Utf8Hopeless() const noexcept {
  if (!m_size || *m_size < m_taken) return false;
  // Each byte left could at best make half a sequence.
  return m_strays * 100 > m_sequences + (*m_size - m_taken) / 2;
}

bool TEncodingJudge::ZerosLookLikeUtf16() const noexcept {
  const std::uint64_t units = m_taken / 2;
  const std::uint64_t most = std::max(m_zeros[0], m_zeros[1]);
  const std::uint64_t fewest = std::min(m_zeros[0], m_zeros[1]);
  // A few characters such as U+0100 or U+0400 put a 0 on the other side.
  return most >= 2 && most * 64 >= units && fewest * 16 <= most;
}

TJudgement TEncodingJudge::Verdict(bool whole) const noexcept {
  const std::string_view start = m_start;
  if (start.starts_with(kUtf8Mark)) return {TByteForm::Utf8, true};
  if (start.starts_with(kUtf16LeMark)) return {TByteForm::Utf16Le, true};
  if (start.starts_with(kUtf16BeMark)) return {TByteForm::Utf16Be, true};
  if (ZerosLookLikeUtf16() && !(whole && m_taken % 2 != 0)) {
    // Latin text puts its 0 bytes after each letter in UTF-16LE, before it in UTF-16BE.
    return {m_zeros[1] >= m_zeros[0] ? TByteForm::Utf16Le : TByteForm::Utf16Be, false};
  }
  // A sequence cut short at the end of a whole text is bytes that begin none; at the end of
  // the start of one, it is a character still to come.
  const std::uint64_t strays = m_strays + (whole ? m_cut.size() : 0);
  const std::uint64_t sequences = m_sequences + (whole || m_cut.empty() ? 0 : 1);
  if (sequences > 0 && strays * 100 <= sequences) return {TByteForm::Utf8, false};
  return {};
}

}  // namespace vellumtrim
