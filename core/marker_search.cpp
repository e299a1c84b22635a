/*
 * Finds the leftmost place of a marker by testing two of its bytes at many candidate starts at
 * once and comparing the whole marker where both fit. The public searches pack those bytes into a
 * TFilter and pass it with a matcher to Find, which takes AVX2, SSE2 or a plain loop. The search
 * for several markers has an AVX2 loop of its own and otherwise looks for them in turn. The two
 * places are chosen beforehand; the choice affects speed, not the answer, as long as they lie
 * inside the marker.
 */
#include "core/marker_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vellumtrim {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Whether marker stands at `at`, byte for byte or in any case.
struct TExact {
  std::string_view marker;
  bool At(const char* at) const noexcept {
    return std::memcmp(at, marker.data(), marker.size()) == 0;
  }
};

// The text is folded byte by byte, while the marker comes folded already. The casts matter: a
// negative char would index in front of the fold table.
struct TFolded {
  std::string_view folded;
  const unsigned char* fold;
  bool At(const char* at) const noexcept {
    for (std::size_t k = 0; k < folded.size(); ++k) {
      if (fold[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(folded[k])) {
        return false;
      }
    }
    return true;
  }
};

struct TOfForms {
  const std::bitset<256>* forms;
  std::size_t length;
  bool At(const char* at) const noexcept {
    for (std::size_t k = 0; k < length; ++k) {
      if (!forms[k].test(static_cast<unsigned char>(at[k]))) return false;
    }
    return true;
  }
};

// The two filtered bytes: at offset `first` one of a0, a1, at offset `second` one of b0, b1.
struct TFilter {
  std::size_t first;
  std::size_t second;
  unsigned char a0, a1, b0, b1;
  // Necessary, not sufficient: for the marker abc with places 0 and 2, axc passes here and is then
  // turned down by the matcher.
  bool Passes(const char* p) const noexcept {
    const auto a = static_cast<unsigned char>(p[first]);
    const auto b = static_cast<unsigned char>(p[second]);
    return (a == a0 || a == a1) && (b == b0 || b == b1);
  }
};

// Candidate starts run from p to last, inclusive.
template <typename TAt>
std::size_t FindBytewise(const char* begin, const char* p, const char* last, const TFilter& filter,
                         const TAt& at) noexcept {
  for (; p <= last; ++p) {
    if (filter.Passes(p) && at.At(p)) return static_cast<std::size_t>(p - begin);
  }
  return kNotFound;
}

#if defined(__x86_64__)
// The first of the candidate starts at + i, for each bit i of mask, where the whole marker is.
template <typename TAt>
std::size_t FirstMatch(const char* begin, const char* at, uint32_t mask,
                       const TAt& whole) noexcept {
  // The lowest bit goes first, so the answer is the leftmost: the binary mask 1010 tries at + 1,
  // then mask &= mask - 1 leaves 1000 and at + 3 is tried.
  for (; mask != 0; mask &= mask - 1) {
    const char* const candidate = at + __builtin_ctz(mask);
    if (whole.At(candidate)) return static_cast<std::size_t>(candidate - begin);
  }
  return kNotFound;
}

// Bit i set where at[i + first] and at[i + second] are the filter's bytes. A caseless byte has
// its two forms alike, and the second comparison then costs only an "or".
struct TSse2Filter {
  explicit TSse2Filter(const TFilter& f)
      : first(f.first),
        second(f.second),
        a0(_mm_set1_epi8(static_cast<char>(f.a0))),
        a1(_mm_set1_epi8(static_cast<char>(f.a1))),
        b0(_mm_set1_epi8(static_cast<char>(f.b0))),
        b1(_mm_set1_epi8(static_cast<char>(f.b1))) {}
  // Without Folded, a1 and b1 are not looked at, so the filter must have them equal to a0 and b0.
  // Bits 16 to 31 of the result are zero.
  template <bool Folded>
  uint32_t Candidates(const char* at) const noexcept {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + first));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + second));
    __m128i ax = _mm_cmpeq_epi8(x, a0);
    __m128i by = _mm_cmpeq_epi8(y, b0);
    if constexpr (Folded) {
      ax = _mm_or_si128(ax, _mm_cmpeq_epi8(x, a1));
      by = _mm_or_si128(by, _mm_cmpeq_epi8(y, b1));
    }
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(ax, by)));
  }
  std::size_t first, second;
  __m128i a0, a1, b0, b1;
};

// The target attribute lets these members use AVX2 in a file that need not be compiled for it, so
// they may run only where kHasAvx2 is true.
struct TAvx2Filter {
  __attribute__((target("avx2"))) explicit TAvx2Filter(const TFilter& f)
      : first(f.first),
        second(f.second),
        a0(_mm256_set1_epi8(static_cast<char>(f.a0))),
        a1(_mm256_set1_epi8(static_cast<char>(f.a1))),
        b0(_mm256_set1_epi8(static_cast<char>(f.b0))),
        b1(_mm256_set1_epi8(static_cast<char>(f.b1))) {}
  template <bool Folded>
  __attribute__((target("avx2"))) uint32_t Candidates(const char* at) const noexcept {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + first));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + second));
    __m256i ax = _mm256_cmpeq_epi8(x, a0);
    __m256i by = _mm256_cmpeq_epi8(y, b0);
    if constexpr (Folded) {
      ax = _mm256_or_si256(ax, _mm256_cmpeq_epi8(x, a1));
      by = _mm256_or_si256(by, _mm256_cmpeq_epi8(y, b1));
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(ax, by)));
  }
  std::size_t first, second;
  __m256i a0, a1, b0, b1;
};

// Candidates are filtered by the two bytes, 16 or 32 positions at a time, with the widest
// registers the processor has; the last few in one more window that ends at the last one,
// instead of byte by byte: the ones it shares with the window before are known not to match.
template <bool Folded, typename TAt>
std::size_t FindSse2(const char* begin, const char* p, const char* last, const TFilter& filter,
                     const TAt& at) noexcept {
  // A window at p covers the starts p to p + 15. With last at least p + 15 both loads stay in the
  // text, because the probed places lie inside the marker and a whole marker fits at last.
  if (last - p < 15) return FindBytewise(begin, p, last, filter, at);
  const TSse2Filter wide(filter);
  for (; last - p >= 15; p += 16) {
    const std::size_t found = FirstMatch(begin, p, wide.template Candidates<Folded>(p), at);
    if (found != kNotFound) return found;
  }
  if (p > last) return kNotFound;
  const char* const end = last - 15;
  // With starts 0 to 19, p is 16 and end is 4: the shift of 12 drops the bits of starts 4 to 15,
  // tried before, and leaves 16 to 19.
  return FirstMatch(begin, end, wide.template Candidates<Folded>(end) & (~0U << (p - end)), at);
}

template <bool Folded, typename TAt>
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* begin, const char* p,
                                                     const char* last, const TFilter& filter,
                                                     const TAt& at) noexcept {
  if (last - p < 31) return FindSse2<Folded>(begin, p, last, filter, at);
  const TAvx2Filter wide(filter);
  for (; last - p >= 31; p += 32) {
    const std::size_t found = FirstMatch(begin, p, wide.template Candidates<Folded>(p), at);
    if (found != kNotFound) return found;
  }
  if (p > last) return kNotFound;
  const char* const end = last - 31;
  // With 40 starts p is 32, end is 8 and the shift is 24. It stays below 32, where shifting would
  // be undefined, as p - end is 31 at most.
  return FirstMatch(begin, end, wide.template Candidates<Folded>(end) & (~0U << (p - end)), at);
}

// Candidates of several markers at once: bit i set where at + i passes one marker's filter.
__attribute__((target("avx2"))) TAnyMarkerHit FindAnyAvx2(std::string_view text,
                                                          const std::string_view* markers,
                                                          const TMarkerProbe* probes,
                                                          std::size_t count,
                                                          std::size_t longest) noexcept {
  __m256i first[kMaxAnyMarkers];
  __m256i second[kMaxAnyMarkers];
  for (std::size_t k = 0; k < count; ++k) {
    first[k] = _mm256_set1_epi8(markers[k][probes[k].first]);
    second[k] = _mm256_set1_epi8(markers[k][probes[k].second]);
  }
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // The joined mask does not tell which marker passed, so they are compared in the order given and
  // the lowest index wins at a shared start. The size check matters near the end, where a short
  // marker may fit and a long one not.
  const auto verify = [&](const char* at) -> TAnyMarkerHit {
    for (std::size_t k = 0; k < count; ++k) {
      const std::string_view m = markers[k];
      if (m.size() <= static_cast<std::size_t>(end - at) &&
          std::memcmp(at, m.data(), m.size()) == 0) {
        return {static_cast<std::size_t>(at - begin), k};
      }
    }
    return {};
  };
  // In a text of 100 bytes with longest 10, windows begin at 0 and 32; at 64 there are 36 bytes
  // left, under 42, and the loop by single bytes takes over.
  const char* p = begin;
  // Whole windows while every marker's bytes lie within the text.
  for (; static_cast<std::size_t>(end - p) >= 32 + longest; p += 32) {
    __m256i any = _mm256_setzero_si256();
    for (std::size_t k = 0; k < count; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probes[k].first));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probes[k].second));
      any = _mm256_or_si256(
          any, _mm256_and_si256(_mm256_cmpeq_epi8(x, first[k]), _mm256_cmpeq_epi8(y, second[k])));
    }
    for (auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(any)); mask != 0;
         mask &= mask - 1) {
      const TAnyMarkerHit hit = verify(p + __builtin_ctz(mask));
      if (hit.at != kNotFound) return hit;
    }
  }
  for (; p < end; ++p) {
    const TAnyMarkerHit hit = verify(p);
    if (hit.at != kNotFound) return hit;
  }
  return {};
}

// Asked once, during static initialization. A search made before that, from another file's
// initializer, reads false and takes SSE2, with the same answer.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

template <bool Folded, typename TAt>
std::size_t Find(std::string_view text, std::size_t m, const TFilter& filter,
                 const TAt& at) noexcept {
  // Turns away a marker longer than the text before the subtraction below could wrap. With 10
  // bytes of text and 3 of marker the last start is 7.
  if (m == 0 || m > text.size()) return kNotFound;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - m);
#if defined(__x86_64__)
  return kHasAvx2 ? FindAvx2<Folded>(begin, begin, last, filter, at)
                  : FindSse2<Folded>(begin, begin, last, filter, at);
#else
  return FindBytewise(begin, begin, last, filter, at);
#endif
}

}  // namespace

std::size_t FindMarker(std::string_view text, std::string_view marker) noexcept {
  return FindMarkerBy(text, marker, {0, marker.empty() ? 0 : marker.size() - 1});
}

// The comparisons are strict, so equal counts keep the earlier place. For abca with counts a 5, b
// 1 and c 2, place 1 is the rarest, place 2 then beats place 0, and {1, 2} is returned.
TMarkerProbe RarestBytesOf(std::string_view marker, std::string_view sample) noexcept {
  if (marker.size() < 2) return {};
  if (sample.empty()) return {0, marker.size() - 1};
  std::size_t counts[256] = {};
  for (const char c : sample) ++counts[static_cast<unsigned char>(c)];
  const auto count = [&](std::size_t k) { return counts[static_cast<unsigned char>(marker[k])]; };
  // The rarest byte, then the rarest other byte at another place (a marker of one byte
  // repeated takes its first two places).
  std::size_t rarest = 0;
  for (std::size_t k = 1; k < marker.size(); ++k) {
    if (count(k) < count(rarest)) rarest = k;
  }
  std::size_t next = rarest == 0 ? 1 : 0;
  for (std::size_t k = 0; k < marker.size(); ++k) {
    if (k == rarest) continue;
    const bool otherByte = marker[k] != marker[rarest];
    const bool nextOther = marker[next] != marker[rarest];
    // A different byte wins over a repeated one whatever the counts: for aab with counts a 1 and b
    // 9, place 0 is the rarest and place 2 is taken rather than 1.
    if ((otherByte && !nextOther) || (otherByte == nextOther && count(k) < count(next))) next = k;
  }
  return rarest < next ? TMarkerProbe{rarest, next} : TMarkerProbe{next, rarest};
}

std::size_t FindMarkerBy(std::string_view text, std::string_view marker,
                         TMarkerProbe probe) noexcept {
  const std::size_t m = marker.size();
  if (m == 0 || m > text.size()) return kNotFound;
  if (m == 1) {
    const void* found = std::memchr(text.data(), marker[0], text.size());
    return found == nullptr
               ? kNotFound
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  }
  // Both probe places must be below marker.size(), as they are read unchecked. Each byte is then
  // given twice, so that Passes, which compares two forms, serves an exact marker too.
  const auto a = static_cast<unsigned char>(marker[probe.first]);
  const auto b = static_cast<unsigned char>(marker[probe.second]);
  return Find<false>(text, m, TFilter{probe.first, probe.second, a, a, b, b}, TExact{marker});
}

TAnyMarkerHit FindAnyMarker(std::string_view text, const std::string_view* markers,
                            const TMarkerProbe* probes, std::size_t count) noexcept {
  std::size_t longest = 0;
  for (std::size_t k = 0; k < count; ++k) longest = std::max(longest, markers[k].size());
#if defined(__x86_64__)
  if (kHasAvx2 && count <= kMaxAnyMarkers) {
    return FindAnyAvx2(text, markers, probes, count, longest);
  }
#endif
  TAnyMarkerHit best;
  for (std::size_t k = 0; k < count; ++k) {
    // After a hit at 20, a marker of 5 bytes is looked for in the first 25 alone: it can begin at
    // 20 at the latest. substr clamps a cut past the text's end.
    const std::size_t at = FindMarkerBy(
        text.substr(0, best.at == kNotFound ? text.size() : best.at + markers[k].size()),
        markers[k], probes[k]);
    // Strict, so that at one start the earlier marker stays; npos is the greatest value and so
    // never replaces a hit.
    if (at < best.at) best = {at, k};
  }
  return best;
}

std::optional<TFoldedProbe> RarestFormsProbe(const std::vector<std::vector<unsigned char>>& forms,
                                             std::string_view sample) {
  std::size_t counts[256] = {};
  for (const char c : sample) ++counts[static_cast<unsigned char>(c)];
  std::vector<std::size_t> places;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    // A filter compares two bytes a place, so a place with three forms or more cannot be probed.
    if (!forms[k].empty() && forms[k].size() <= 2) places.push_back(k);
  }
  if (places.empty()) return std::nullopt;
  const auto count = [&](std::size_t k) {
    std::size_t n = 0;
    for (const unsigned char b : forms[k]) n += counts[b];
    return n;
  };
  // With one usable place both are that place, and the filter merely tests it twice; with two,
  // they are the answer already.
  std::size_t first = places.front();
  std::size_t second = places.back();
  if (!sample.empty() && places.size() > 2) {
    first = places[0];
    for (const std::size_t k : places) {
      if (count(k) < count(first)) first = k;
    }
    // Must start apart from first: the loop below passes over first, but would not move second off
    // it unless some place had a lower count.
    second = first == places[0] ? places[1] : places[0];
    for (const std::size_t k : places) {
      if (k != first && count(k) < count(second)) second = k;
    }
  }
  if (second < first) std::swap(first, second);
  TFoldedProbe probe;
  probe.places = {first, second};
  const std::size_t at[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    probe.variants[i][0] = forms[at[i]].front();
    // A place of one form has the same byte at front and back, so its two variants come out alike.
    probe.variants[i][1] = forms[at[i]].back();
  }
  return probe;
}

// At the two probed places the variants must hold each byte that folds to the marker's byte there;
// a form left out would be filtered away before TFolded sees it.
std::size_t FindFoldedMarker(std::string_view text, std::string_view folded,
                             const unsigned char* fold, const TFoldedProbe& probe) noexcept {
  const TFilter filter{probe.places.first,   probe.places.second,  probe.variants[0][0],
                       probe.variants[0][1], probe.variants[1][0], probe.variants[1][1]};
  return Find<true>(text, folded.size(), filter, TFolded{folded, fold});
}

// Here the variants must cover the sets forms holds for the probed places, and forms must point to
// at least length sets. A length of 0 finds nothing.
std::size_t FindMarkerOfForms(std::string_view text, const std::bitset<256>* forms,
                              std::size_t length, const TFoldedProbe& probe) noexcept {
  const TFilter filter{probe.places.first,   probe.places.second,  probe.variants[0][0],
                       probe.variants[0][1], probe.variants[1][0], probe.variants[1][1]};
  return Find<true>(text, length, filter, TOfForms{forms, length});
}

}  // namespace vellumtrim
