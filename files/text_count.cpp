#include "files/text_count.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vellumtrim {
namespace {

struct TCounts {
  std::uint64_t lineEnds = 0;
  std::uint64_t units = 0;
  bool crBefore = false;
};

// A byte that starts a character makes a code unit; one that starts four bytes, two.
std::uint64_t UnitsOf(unsigned char c) noexcept {
  return ((c & 0xC0) != 0x80 ? 1U : 0U) + (c >= 0xF0 ? 1U : 0U);
}

void CountBytewise(const char* p, const char* end, bool units, TCounts& counts) noexcept {
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\r' || (c == '\n' && !counts.crBefore)) ++counts.lineEnds;
    counts.crBefore = c == '\r';
    if (units) counts.units += UnitsOf(c);
  }
}

#if defined(__x86_64__)
// The piece is counted 32 bytes at a time: every CR ends a line, and every LF that no CR
// stands before.
__attribute__((target("avx2,popcnt"))) void CountAvx2(const char* p, const char* end, bool units,
                                                      TCounts& counts) noexcept {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i continuation = _mm256_set1_epi8(static_cast<char>(0xBF));
  const __m256i fourByteLead = _mm256_set1_epi8(static_cast<char>(0xF0));
  auto crBefore = static_cast<uint32_t>(counts.crBefore);
  for (; end - p >= 32; p += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const auto crs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, cr)));
    const auto lfs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, lf)));
    counts.lineEnds += static_cast<unsigned>(__builtin_popcount(crs)) +
                       static_cast<unsigned>(__builtin_popcount(lfs & ~((crs << 1) | crBefore)));
    crBefore = crs >> 31;
    if (units) {
      // As signed bytes, 0x80 to 0xBF are the lowest of all: at most 0xBF, a continuation.
      const auto continuations = static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epi8(chunk, continuation), chunk)));
      // 0xF0 and above, unsigned, start four bytes.
      const auto leads = static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(chunk, fourByteLead), chunk)));
      counts.units += 32 - static_cast<unsigned>(__builtin_popcount(continuations)) +
                      static_cast<unsigned>(__builtin_popcount(leads));
    }
  }
  counts.crBefore = crBefore != 0;
  CountBytewise(p, end, units, counts);
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}();
#endif

}  // namespace

void TTextCount::Take(std::string_view text) noexcept {
  TCounts counts{m_lineEnds, m_units, m_crBefore};
  const char* const end = text.data() + text.size();
#if defined(__x86_64__)
  if (kHasAvx2) {
    CountAvx2(text.data(), end, m_countUnits, counts);
  } else {
    CountBytewise(text.data(), end, m_countUnits, counts);
  }
#else
  CountBytewise(text.data(), end, m_countUnits, counts);
#endif
  m_lineEnds = counts.lineEnds;
  m_units = counts.units;
  m_crBefore = counts.crBefore;
}

}  // namespace vellumtrim
