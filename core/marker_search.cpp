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
// The first of the candidate starts at + i, for each bit i of mask, where the whole marker is.
std::size_t FirstMatch(const char* begin, const char* at, uint32_t mask,
                       std::string_view marker) noexcept {
  for (; mask != 0; mask &= mask - 1) {
    const char* const candidate = at + __builtin_ctz(mask);
    if (std::memcmp(candidate + 1, marker.data() + 1, marker.size() - 2) == 0) {
      return static_cast<std::size_t>(candidate - begin);
    }
  }
  return kNotFound;
}

// Bit i set where at[i] is the marker's first byte and at[i + m - 1] its last.
uint32_t CandidatesSse2(const char* at, std::size_t m, __m128i first, __m128i final) noexcept {
  const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + m - 1));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
}

__attribute__((target("avx2"))) uint32_t CandidatesAvx2(const char* at, std::size_t m,
                                                        __m256i first, __m256i final) noexcept {
  const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + m - 1));
  return static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final))));
}

// Candidates are filtered by the first and the last byte of the marker, 16 or 32 positions
// at a time, with the widest registers the processor has.
std::size_t FindSse2(const char* begin, const char* p, const char* last,
                     std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  const __m128i first = _mm_set1_epi8(marker[0]);
  const __m128i final = _mm_set1_epi8(marker[m - 1]);
  if (last - p < 15) return FindBytewise(begin, p, last, marker);
  for (; last - p >= 15; p += 16) {
    const std::size_t found = FirstMatch(begin, p, CandidatesSse2(p, m, first, final), marker);
    if (found != kNotFound) return found;
  }
  if (p > last) return kNotFound;
  // The last few candidates in one more window that ends at the last one, instead of byte by
  // byte: the ones it shares with the window before are known not to match.
  const char* const end = last - 15;
  return FirstMatch(begin, end, CandidatesSse2(end, m, first, final) & (~0U << (p - end)), marker);
}

__attribute__((target("avx2"))) std::size_t FindAvx2(const char* begin, const char* p,
                                                     const char* last,
                                                     std::string_view marker) noexcept {
  const std::size_t m = marker.size();
  const __m256i first = _mm256_set1_epi8(marker[0]);
  const __m256i final = _mm256_set1_epi8(marker[m - 1]);
  if (last - p < 31) return FindSse2(begin, p, last, marker);
  for (; last - p >= 31; p += 32) {
    const std::size_t found = FirstMatch(begin, p, CandidatesAvx2(p, m, first, final), marker);
    if (found != kNotFound) return found;
  }
  if (p > last) return kNotFound;
  const char* const end = last - 31;
  return FirstMatch(begin, end, CandidatesAvx2(end, m, first, final) & (~0U << (p - end)), marker);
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
