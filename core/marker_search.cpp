#include "core/marker_search.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vellumtrim {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Candidate starts run from p to last, inclusive; the marker is at least two bytes long.
std::size_t FindBytewise(const char* begin, const char* p, const char* last,
                         std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  for (; p <= last; ++p) {
    if (*p == marker[0] && p[m - 1] == marker[m - 1] &&
        std::memcmp(p + 1, marker.data() + 1, m - 2) == 0) {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return kNotFound;
}

#if defined(__x86_64__)
// Candidates are filtered by the first and the last byte of the marker, 16 or 32 positions
// at a time, with the widest registers the processor has.
std::size_t FindSse2(const char* begin, const char* p, const char* last,
                     std::string_view marker) noexcept {
  const std::size_t m = marker.size();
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
  return FindBytewise(begin, p, last, marker);
}

__attribute__((target("avx2"))) std::size_t FindAvx2(const char* begin, const char* p,
                                                     const char* last,
                                                     std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  const __m256i first = _mm256_set1_epi8(marker[0]);
  const __m256i final = _mm256_set1_epi8(marker[m - 1]);
  for (; last - p >= 31; p += 32) {
    const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m - 1));
    auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final))));
    while (mask != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(p + bit + 1, marker.data() + 1, m - 2) == 0) {
        return static_cast<std::size_t>(p + bit - begin);
      }
      mask &= mask - 1;
    }
  }
  return FindSse2(begin, p, last, marker);
}

using TFinder = std::size_t (*)(const char*, const char*, const char*, std::string_view) noexcept;

TFinder ChooseFinder() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? FindAvx2 : FindSse2;
}

const TFinder kFinder = ChooseFinder();
#endif

}  // namespace

std::size_t FindMarker(std::string_view text, std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  if (m == 0 || m > text.size()) return kNotFound;
  const char* const begin = text.data();
  if (m == 1) {
    const void* found = std::memchr(begin, marker[0], text.size());
    return found == nullptr ? kNotFound
                            : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
  }
  const char* const last = begin + (text.size() - m);
#if defined(__x86_64__)
  return kFinder(begin, begin, last, marker);
#else
  return FindBytewise(begin, begin, last, marker);
#endif
}

}  // namespace vellumtrim
