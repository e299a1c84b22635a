#include "line_breaks_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumtrim {

const char* FindLineBreak(const char* begin, const char* end) noexcept {
  const char* p = begin;
#if defined(__SSE2__)
  // Lines are short on average, so one call per line must be cheap: test 16 bytes at once.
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
#endif
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n' || *p == '\0') return p;
  }
  return end;
}

}  // namespace vellumtrim
