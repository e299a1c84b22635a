#include "files/encoding_judge.h"

#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include "core/available_cores.h"
#include "core/utf8_characters.h"
#include "core/worker_thread.h"
#include "files/posix_file.h"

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

// 64 bytes a step: the stream looks through every block of UTF-16 before it is converted, and
// one test a step of 16 bytes costs as much as the conversion.
__attribute__((target("avx2"))) std::size_t FindZeroUnitAvx2(const char* data, std::size_t size,
                                                             std::size_t& at) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  for (; size - at >= 64; at += 64) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + 32));
    const __m256i zeros0 = _mm256_cmpeq_epi16(first, zero);
    const __m256i zeros1 = _mm256_cmpeq_epi16(second, zero);
    if (_mm256_testz_si256(_mm256_or_si256(zeros0, zeros1), _mm256_or_si256(zeros0, zeros1)) != 0) {
      continue;
    }
    const std::uint64_t units =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(zeros0)) |
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(zeros1))} << 32;
    return at + static_cast<std::size_t>(std::countr_zero(units));
  }
  return std::string_view::npos;
}

const bool kFindsZeroUnitsByAvx2 = __builtin_cpu_supports("avx2") != 0;

}  // namespace

std::size_t FindZeroUnit(std::string_view bytes) noexcept {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  if (kFindsZeroUnitsByAvx2) {
    const std::size_t found = FindZeroUnitAvx2(data, size, at);
    if (found != std::string_view::npos) return found;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; size - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
    const unsigned units = zeros & (zeros >> 1) & 0x5555U;
    if (units != 0) return at + static_cast<std::size_t>(std::countr_zero(units));
  }
  for (; at + 1 < size; at += 2) {
    if (data[at] == '\0' && data[at + 1] == '\0') return at;
  }
  return std::string_view::npos;
}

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
  if (!m_part && m_start.size() < kUtf8Mark.size()) {
    m_start.append(bytes.substr(0, kUtf8Mark.size() - m_start.size()));
  }
  CountZeros(bytes);
  while (!bytes.empty()) {
    const std::string_view step = bytes.substr(0, kCountingStep);
    const std::uint64_t sequences = m_sequences;
    const std::uint64_t strays = m_strays;
    if (!m_utf8Counted) {
      const std::size_t zero = step.find('\0');
      CountUtf8(step.substr(0, zero));
      if (zero != std::string_view::npos) {
        // The text ends at its 0 byte: a sequence begun before it is cut short for good.
        m_strays += m_cut.size();
        m_cut.clear();
        m_utf8Counted = true;
        m_zeroEnded = true;
      }
    }
    m_taken += step.size();
    bytes.remove_prefix(step.size());
    if (m_shared != nullptr) {
      Share(step.size(), m_sequences - sequences, m_strays - strays);
    } else if (!m_utf8Counted && Utf8Hopeless()) {
      m_utf8Counted = true;
    }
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
#if defined(__SSE2__)
    if (size - at >= 16) {
      // Sixteen bytes at once: ASCII, or two-byte sequences (Cyrillic) and ASCII, all whole.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const int high = _mm_movemask_epi8(bytes);
      if (high == 0) {
        at += 16;
        continue;
      }
      // As signed bytes, continuations (80 to BF) are below -64, two-byte leads (C2 to DF)
      // from -62 to -33.
      const int continuations = _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64)));
      const int leads = _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-63)),
                                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8(-32))));
      if (high == (leads | continuations) && continuations == ((leads << 1) & 0xFFFF)) {
        // A lead in the last byte has its continuation in the next sixteen.
        const bool leadLast = (leads & 0x8000) != 0;
        m_sequences +=
            static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(leads & 0x7FFF)));
        at += leadLast ? 15 : 16;
        continue;
      }
    }
#endif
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
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  const std::uint64_t base = m_offset + m_taken;
  if (m_zeroAtEvenEnd && size > 0 && data[0] == '\0' && !m_firstZeroUnit) {
    m_firstZeroUnit = base - 1;
  }
  m_zeroAtEvenEnd = false;
  const auto countOne = [&](std::size_t i) {
    if (data[i] != '\0') return;
    const std::uint64_t offset = base + i;
    if (!m_firstZero) m_firstZero = offset;
    ++m_zeros[offset & 1];
    if ((offset & 1) == 0 && !m_firstZeroUnit) {
      if (i + 1 < size && data[i + 1] == '\0') {
        m_firstZeroUnit = offset;
      } else if (i + 1 == size) {
        m_zeroAtEvenEnd = true;
      }
    }
  };
  std::size_t at = 0;
  if ((base & 1) != 0 && size > 0) countOne(at++);  // the blocks below start at even offsets
#if defined(__SSE2__)
  // The 0 bytes of each side are added up in bytes of a register, 255 blocks at most at a time.
  const __m128i zero = _mm_setzero_si128();
  const __m128i evenBytes = _mm_set1_epi16(0x00FF);
  while (size - at >= 16) {
    __m128i counts[2] = {zero, zero};
    const std::size_t blocks = std::min<std::size_t>((size - at) / 16, 255);
    for (std::size_t b = 0; b < blocks; ++b, at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i zeros = _mm_cmpeq_epi8(block, zero);
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(zeros));
      if (mask == 0) continue;
      // A 0 byte is -1 here: subtracting counts it.
      counts[0] = _mm_sub_epi8(counts[0], _mm_and_si128(zeros, evenBytes));
      counts[1] = _mm_sub_epi8(counts[1], _mm_andnot_si128(evenBytes, zeros));
      if (!m_firstZero || !m_firstZeroUnit) {
        const std::uint64_t offset = base + at;
        if (!m_firstZero) m_firstZero = offset + static_cast<std::uint64_t>(std::countr_zero(mask));
        const unsigned units = mask & (mask >> 1) & 0x5555U;
        if (units != 0 && !m_firstZeroUnit) {
          m_firstZeroUnit = offset + static_cast<std::uint64_t>(std::countr_zero(units));
        }
      }
    }
    for (int side = 0; side < 2; ++side) {
      const __m128i sums = _mm_sad_epu8(counts[side], zero);
      m_zeros[side] += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                       static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
    }
  }
#endif
  for (; at < size; ++at) countOne(at);
}

void TEncodingJudge::Share(std::uint64_t taken, std::uint64_t sequences,
                           std::uint64_t strays) noexcept {
  TShared& shared = *m_shared;
  const std::uint64_t allTaken = shared.taken += taken;
  const std::uint64_t allSequences = shared.sequences += sequences;
  const std::uint64_t allStrays = shared.strays += strays;
  if (m_zeroEnded) shared.zeroSeen = true;
  // The counts of every part so far hold for the whole while no text has ended at a 0 byte.
  if (!shared.zeroSeen && allTaken <= shared.size &&
      allStrays * 100 > allSequences + (shared.size - allTaken) / 2) {
    shared.hopeless = true;
  }
  if (!m_utf8Counted && shared.hopeless) {
    m_utf8Counted = true;
    m_stoppedByShared = true;
  }
}

void TEncodingJudge::Append(const TEncodingJudge& next) noexcept {
  m_zeros[0] += next.m_zeros[0];
  m_zeros[1] += next.m_zeros[1];
  if (!m_firstZero) m_firstZero = next.m_firstZero;
  if (!m_firstZeroUnit) m_firstZeroUnit = next.m_firstZeroUnit;
  m_taken += next.m_taken;
  m_stoppedByShared = m_stoppedByShared || next.m_stoppedByShared;
  if (m_zeroEnded) return;
  // Parts start at a character of their own: nothing is cut at their start.
  m_sequences += next.m_sequences;
  m_strays += next.m_strays + m_cut.size();
  m_cut = next.m_cut;
  m_zeroEnded = next.m_zeroEnded;
  m_utf8Counted = next.m_utf8Counted;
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
  const bool hopeless = m_hopeless || (m_shared != nullptr && m_shared->hopeless);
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
  if (!hopeless && sequences > 0 && strays * 100 <= sequences) return {TByteForm::Utf8, false};
  return {};
}

namespace {

// Feeds the bytes [from, to) of the sample at `offset` in the file to the judge.
void JudgeRange(int fd, std::uint64_t offset, std::uint64_t from, std::uint64_t to,
                TEncodingJudge& judge) {
  ReadPieces(fd, offset + from, offset + to, [&judge](std::string_view piece) {
    judge.Take(piece);
    return true;
  });
}

// Where a part may start at or after `nominal`: at a byte from 1 to 127, which begins a
// character of its own and ends no code unit of 0; none within a read.
std::optional<std::uint64_t> PartStart(int fd, std::uint64_t offset, std::uint64_t nominal) {
  char window[4096];
  const ssize_t n = pread(fd, window, sizeof window, static_cast<off_t>(offset + nominal));
  for (ssize_t i = 0; i + 1 < n; ++i) {
    if (window[i] > 0 && window[i + 1] != '\0') return nominal + static_cast<std::uint64_t>(i);
  }
  return std::nullopt;
}

}  // namespace

TEncodingJudge JudgeFile(int fd, std::uint64_t offset, std::uint64_t size, bool zerosOnly,
                         std::uint64_t partBytes) {
  const unsigned threads = std::clamp(AvailableCores(), 1U, 4U);
  std::vector<std::uint64_t> starts{0};
  if (size >= 2 * partBytes) {
    for (unsigned k = 1; k < threads; ++k) {
      const std::optional<std::uint64_t> start = PartStart(fd, offset, size / threads * k);
      if (!start || *start <= starts.back() || *start >= size) break;
      starts.push_back(*start);
    }
  }
  TEncodingJudge::TShared shared(size);
  std::vector<TEncodingJudge> judges;
  for (const std::uint64_t start : starts) judges.emplace_back(start, zerosOnly, shared);
  std::vector<std::exception_ptr> errors(starts.size());
  {
    std::vector<TWorkerThread> running;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::uint64_t end = k + 1 < starts.size() ? starts[k + 1] : size;
      const auto judge = [&, k, end] {
        try {
          JudgeRange(fd, offset, starts[k], end, judges[k]);
        } catch (...) {
          errors[k] = std::current_exception();
        }
      };
      if (k + 1 < starts.size()) {
        try {
          running.emplace_back(judge);
          continue;
        } catch (const std::system_error&) {
          // No thread to be had: this part is judged here, the threads there are go on.
        }
      }
      judge();
    }
    for (TWorkerThread& thread : running) thread.join();
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  TEncodingJudge whole = judges[0];
  for (std::size_t k = 1; k < judges.size(); ++k) whole.Append(judges[k]);
  whole.m_hopeless = shared.hopeless;
  whole.m_shared = nullptr;
  if (whole.m_stoppedByShared && whole.m_zeroEnded) {
    // The other parts could not know that the text ended at a 0 byte: its text is counted anew.
    TEncodingJudge text(*whole.FirstZero(), false);
    JudgeRange(fd, offset, 0, *whole.FirstZero(), text);
    whole.m_sequences = text.m_sequences;
    whole.m_strays = text.m_strays + text.m_cut.size();
    whole.m_cut.clear();
    whole.m_hopeless = false;
  }
  return whole;
}

}  // namespace vellumtrim
