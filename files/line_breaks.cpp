/*
 * Scans a byte range for line ends: the first CR, LF or 0, the first 0 or break that is not a CR
 * LF pair, or the number of breaks. Each public function goes through kFinders on x86-64, where
 * the widest usable version was picked at start-up, and to a bytewise loop elsewhere. The wide
 * loops stop while a full load still fits and leave the rest to narrower ones, so no byte at or
 * past `end` is read.
 */
#include "files/line_breaks.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vellumtrim {
namespace {

const char* FindLineBreakBytewise(const char* p, const char* end) noexcept {
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n' || *p == '\0') return p;
  }
  return end;
}

// Searches from p, but takes `begin` as well so that an LF at p can look back at p[-1] when a wide
// loop hands over in mid-text.
const char* FindOddLineBreakBytewise(const char* begin, const char* p, const char* end) noexcept {
  for (; p < end; ++p) {
    if (*p == '\0') return p;
    if (*p == '\n' && (p == begin || p[-1] != '\r')) return p;
    // A CR as the last byte counts as odd, since no LF follows it within the range.
    if (*p == '\r' && (p + 1 == end || p[1] != '\n')) return p;
  }
  return end;
}

// A pair is counted at its CR and also adds to crs and lfs: "a\r\nb\n" gives crs 1, lfs 2, crLfs
// 1, so lone LFs are lfs - crLfs = 1.
TBreakBytes CountBreakBytesBytewise(const char* p, const char* end) noexcept {
  TBreakBytes counts;
  for (; p < end; ++p) {
    counts.crs += *p == '\r';
    counts.lfs += *p == '\n';
    counts.crLfs += *p == '\r' && p + 1 < end && p[1] == '\n';
  }
  return counts;
}

#if defined(__x86_64__)
// Lines are short on average, so one call per line must be cheap: test 16 or 32 bytes at
// once, with the widest registers the processor has.
const char* FindLineBreakSse2(const char* p, const char* end) noexcept {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                     _mm_cmpeq_epi8(chunk, zero));
    const int mask = _mm_movemask_epi8(hits);
    // Bit i of the mask stands for p[i], so the lowest set bit is the first hit; __builtin_ctz is
    // undefined for 0, hence the test.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return FindLineBreakBytewise(p, end);
}

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// after the processor check in ChooseFinders.
__attribute__((target("avx2"))) const char* FindLineBreakAvx2(const char* p,
                                                              const char* end) noexcept {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  for (; end - p >= 32; p += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, cr), _mm256_cmpeq_epi8(chunk, lf)),
                        _mm256_cmpeq_epi8(chunk, zero));
    const int mask = _mm256_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return FindLineBreakSse2(p, end);
}

// The line ends of 32 bytes at once; the byte after them is looked at too, so that a CR
// knows whether an LF follows.
__attribute__((target("avx2"))) const char* FindOddLineBreakAvx2(const char* begin,
                                                                 const char* end) noexcept {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  const char* p = begin;
  uint32_t crBefore = 0;  // the byte before p is a CR
  // Strictly more than 32 bytes must remain, because the load at p + 1 reads p[32].
  for (; end - p > 32; p += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto crs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, cr)));
    const auto lfs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, lf)));
    const auto zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, zero)));
    const auto lfsAfter = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, lf)));
    // Odd are zeros, LFs without a CR before them and CRs without an LF after them. For "a\r\nb\n"
    // at the start of a chunk, crs is 0x2 and lfs 0x14; crs << 1 clears the LF at bit 2, and 0x10
    // remains, so the result is p + 4.
    const uint32_t odd = zeros | (lfs & ~((crs << 1) | crBefore)) | (crs & ~lfsAfter);
    if (odd != 0) return p + __builtin_ctz(odd);
    // The shift above drops bit 31, so a CR in the last byte is carried over to excuse an LF that
    // opens the next chunk.
    crBefore = crs >> 31;
  }
  return FindOddLineBreakBytewise(begin, p, end);
}

// 32 bytes at once, and the byte after them, so that a CR knows whether an LF follows.
__attribute__((target("avx2"))) TBreakBytes CountBreakBytesAvx2(const char* p,
                                                                const char* end) noexcept {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  TBreakBytes counts;
  for (; end - p > 32; p += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto crs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, cr)));
    const auto lfs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, lf)));
    const auto lfsAfter = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, lf)));
    counts.crs += static_cast<std::uint64_t>(__builtin_popcount(crs));
    counts.lfs += static_cast<std::uint64_t>(__builtin_popcount(lfs));
    // A pair split between two chunks is counted here, with its CR; the next chunk adds only its
    // LF to lfs.
    counts.crLfs += static_cast<std::uint64_t>(__builtin_popcount(crs & lfsAfter));
  }
  // The tail counts pairs at their CR too, so an LF at p whose CR was in the last chunk makes no
  // second pair.
  const TBreakBytes tail = CountBreakBytesBytewise(p, end);
  counts.crs += tail.crs;
  counts.lfs += tail.lfs;
  counts.crLfs += tail.crLfs;
  return counts;
}

using TFinder = const char* (*)(const char*, const char*) noexcept;
using TCounter = TBreakBytes (*)(const char*, const char*) noexcept;

// The defaults serve a processor without AVX2; the null oddLineBreak sends FindOddLineBreak to its
// bytewise loop.
struct TFinders {
  TFinder lineBreak = FindLineBreakSse2;
  TFinder oddLineBreak = nullptr;
  TCounter breakBytes = CountBreakBytesBytewise;
};

TFinders ChooseFinders() noexcept {
  // Fills the processor data that __builtin_cpu_supports reads, as this runs during static
  // initialization.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return {FindLineBreakAvx2, FindOddLineBreakAvx2, CountBreakBytesAvx2};
  }
  return {};
}

const TFinders kFinders = ChooseFinders();
#endif

}  // namespace

const char* FindLineBreak(const char* begin, const char* end) noexcept {
#if defined(__x86_64__)
  return kFinders.lineBreak(begin, end);
#else
  return FindLineBreakBytewise(begin, end);
#endif
}

const char* FindOddLineBreak(const char* begin, const char* end) noexcept {
#if defined(__x86_64__)
  if (kFinders.oddLineBreak != nullptr) return kFinders.oddLineBreak(begin, end);
#endif
  // `begin` is passed twice: the search starts there, with no earlier byte to look back at.
  return FindOddLineBreakBytewise(begin, begin, end);
}

TBreakBytes CountBreakBytes(const char* begin, const char* end) noexcept {
#if defined(__x86_64__)
  return kFinders.breakBytes(begin, end);
#else
  return CountBreakBytesBytewise(begin, end);
#endif
}

}  // namespace vellumtrim
