#include "line_breaks.h"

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
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return FindLineBreakBytewise(p, end);
}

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

using TFinder = const char* (*)(const char*, const char*) noexcept;

TFinder ChooseFinder() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? FindLineBreakAvx2 : FindLineBreakSse2;
}

const TFinder kFinder = ChooseFinder();
#endif

}  // namespace

const char* FindLineBreak(const char* begin, const char* end) noexcept {
#if defined(__x86_64__)
  return kFinder(begin, end);
#else
  return FindLineBreakBytewise(begin, end);
#endif
}

}  // namespace vellumtrim
