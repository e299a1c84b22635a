#include "marker_search_p.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumtrim {

std::size_t FindMarker(std::string_view text, std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  if (m == 0 || m > text.size()) return std::string_view::npos;
  const char* const begin = text.data();
  if (m == 1) {
    const void* found = std::memchr(begin, marker[0], text.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
  }
  // Candidate starts run from begin to last, inclusive.
  const char* const last = begin + (text.size() - m);
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(marker[0]);
  const __m128i final = _mm_set1_epi8(marker[m - 1]);
  for (; last - p >= 15; p += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(p + bit + 1, marker.data() + 1, m - 2) == 0) {
        return static_cast<std::size_t>(p + bit - begin);
      }
      mask &= mask - 1;
    }
  }
#endif
  for (; p <= last; ++p) {
    if (*p == marker[0] && p[m - 1] == marker[m - 1] &&
        std::memcmp(p + 1, marker.data() + 1, m - 2) == 0) {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

}  // namespace vellumtrim
