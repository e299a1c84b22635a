#include "text/utf16_utf8.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

namespace vellumtrim {
namespace {

using TShuffles = std::array<std::array<std::uint8_t, 16>, 256>;

// For each mask of 8 code units, the shuffle that writes each unit's first byte, and its
// second too where the unit's bit is set: the UTF-8 of 8 units of one or two bytes each, from
// the two bytes each unit's form would take.
constexpr TShuffles UnitBytesShuffles() {
  TShuffles shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      shuffles[mask][n++] = static_cast<std::uint8_t>(2 * k);
      if ((mask >> k & 1) != 0) shuffles[mask][n++] = static_cast<std::uint8_t>(2 * k + 1);
    }
    while (n < 16) shuffles[mask][n++] = 0x80;
  }
  return shuffles;
}

// For each mask of 8 lanes of 16 bits, the shuffle that moves the lanes whose bit is set to
// the front, in order: the code units of the characters that start in 8 bytes of UTF-8.
constexpr TShuffles StartLaneShuffles() {
  TShuffles shuffles{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((mask >> k & 1) == 0) continue;
      shuffles[mask][n++] = static_cast<std::uint8_t>(2 * k);
      shuffles[mask][n++] = static_cast<std::uint8_t>(2 * k + 1);
    }
    while (n < 16) shuffles[mask][n++] = 0x80;
  }
  return shuffles;
}

constexpr TShuffles kUnitBytes = UnitBytesShuffles();
constexpr TShuffles kStartLanes = StartLaneShuffles();

const bool kHasShuffles =
    __builtin_cpu_supports("ssse3") != 0 && __builtin_cpu_supports("popcnt") != 0;
const bool kHasWideShuffles = kHasShuffles && __builtin_cpu_supports("avx2") != 0;
const bool kHasCompress = kHasWideShuffles && __builtin_cpu_supports("avx512f") != 0 &&
                          __builtin_cpu_supports("avx512bw") != 0 &&
                          __builtin_cpu_supports("avx512vbmi2") != 0;

unsigned UnitAt(const char* at, bool bigEndian) noexcept {
  const unsigned first = static_cast<unsigned char>(at[0]);
  const unsigned second = static_cast<unsigned char>(at[1]);
  return bigEndian ? first << 8 | second : second << 8 | first;
}

void PutUnit(char*& out, unsigned unit, bool bigEndian) noexcept {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  *out++ = bigEndian ? high : low;
  *out++ = bigEndian ? low : high;
}

void PutByte(char*& out, unsigned byte) noexcept { *out++ = static_cast<char>(byte); }

// The UTF-8 of the unit at `i` of `count`, with the low half after a high one; false for a
// lone surrogate.
bool UnitToUtf8(const char* units, std::size_t count, std::size_t& i, bool bigEndian,
                char*& out) noexcept {
  const unsigned unit = UnitAt(units + 2 * i, bigEndian);
  ++i;
  if (unit < 0x80) {
    PutByte(out, unit);
  } else if (unit < 0x800) {
    PutByte(out, 0xC0 | unit >> 6);
    PutByte(out, 0x80 | (unit & 0x3F));
  } else if (unit < 0xD800 || unit > 0xDFFF) {
    PutByte(out, 0xE0 | unit >> 12);
    PutByte(out, 0x80 | (unit >> 6 & 0x3F));
    PutByte(out, 0x80 | (unit & 0x3F));
  } else {
    if (unit > 0xDBFF || i == count) return false;
    const unsigned low = UnitAt(units + 2 * i, bigEndian);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    ++i;
    const unsigned point = 0x10000 + ((unit - 0xD800) << 10 | (low - 0xDC00));
    PutByte(out, 0xF0 | point >> 18);
    PutByte(out, 0x80 | (point >> 12 & 0x3F));
    PutByte(out, 0x80 | (point >> 6 & 0x3F));
    PutByte(out, 0x80 | (point & 0x3F));
  }
  return true;
}

bool IsTail(const unsigned char* at, const unsigned char* end) noexcept {
  return at < end && (*at & 0xC0) == 0x80;
}

// The code units of the character at `at`, which moves past it; false where no well-formed
// character starts there.
bool CharacterToUtf16(const unsigned char*& at, const unsigned char* end, bool bigEndian,
                      char*& out) noexcept {
  const unsigned lead = *at;
  if (lead < 0x80) {
    ++at;
    PutUnit(out, lead, bigEndian);
    return true;
  }
  if (lead < 0xC2 || lead > 0xF4) return false;
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsTail(at + k, end)) return false;
  }
  // The second byte's range that keeps three and four bytes from too long a form, a
  // surrogate or a point beyond U+10FFFF.
  const unsigned second = at[1];
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return false;
  }
  unsigned point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) point = point << 6 | (at[k] & 0x3F);
  at += length;
  if (point < 0x10000) {
    PutUnit(out, point, bigEndian);
  } else {
    PutUnit(out, 0xD800 + ((point - 0x10000) >> 10), bigEndian);
    PutUnit(out, 0xDC00 + ((point - 0x10000) & 0x3FF), bigEndian);
  }
  return true;
}

__m128i SwapBytesOfUnits(__m128i units) noexcept {
  return _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
}

__m128i Splat16(unsigned value) noexcept {
  return _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(value)));
}

__m128i Splat8(unsigned value) noexcept {
  return _mm_set1_epi8(static_cast<char>(static_cast<std::uint8_t>(value)));
}

// The 128-bit steps, shared by both drivers of each direction below: inlined into each, so
// that the AVX2 one runs them under its own target.
// Converts the 8 units at i, i + 8 <= count, which writes at most 16 bytes: runs of ASCII and
// runs below U+0800 by a shuffle, anything else a character at a time. False for a lone
// surrogate.
__attribute__((target("ssse3,popcnt"), always_inline)) inline bool NarrowStepFromUtf16(
    const char* units, std::size_t count, std::size_t& i, bool bigEndian, char*& out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
  if (bigEndian) v = SwapBytesOfUnits(v);
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xFF80)), zero);
  if (_mm_movemask_epi8(ascii) == 0xFFFF) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    out += 8;
    i += 8;
    return true;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, Splat16(0xF800)), zero)) == 0xFFFF) {
    // Each unit's two-byte form, its lead in the low byte; the ASCII ones as they are.
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), Splat16(0xC0));
    const __m128i tail =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, Splat16(0x3F)), 8), Splat16(0x8000));
    const __m128i forms =
        _mm_or_si128(_mm_and_si128(ascii, v), _mm_andnot_si128(ascii, _mm_or_si128(lead, tail)));
    const auto twoBytes = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(ascii, zero), zero)));
    const __m128i shuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kUnitBytes[twoBytes].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(forms, shuffle));
    out += 8 + std::popcount(twoBytes);
    i += 8;
    return true;
  }
  for (const std::size_t stop = i + 8; i < stop;) {
    if (!UnitToUtf8(units, count, i, bigEndian, out)) return false;
  }
  return true;
}

// Converts the characters that start in the 16 bytes at `at`, with 17 bytes left to it at
// least, which writes at most 32 bytes: runs of ASCII, and of characters of one and two bytes,
// by a shuffle, anything else a character at a time. False where no well-formed character
// starts.
__attribute__((target("ssse3,popcnt"), always_inline)) inline bool NarrowStepToUtf16(
    const unsigned char*& at, const unsigned char* end, bool bigEndian, char*& out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
  if (high == 0) {
    __m128i first = _mm_unpacklo_epi8(v, zero);
    __m128i second = _mm_unpackhi_epi8(v, zero);
    if (bigEndian) {
      first = SwapBytesOfUnits(first);
      second = SwapBytesOfUnits(second);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
    out += 32;
    at += 16;
    return true;
  }
  const auto BytesLike = [&](unsigned bits, unsigned value) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, Splat8(bits)), Splat8(value))));
  };
  // Characters of one and two bytes only, each tail after its lead, no lead of too long a
  // form (0xC0, 0xC1); a lead at the last byte is left to the next step.
  const unsigned leads = BytesLike(0xE0, 0xC0);
  const unsigned tails = BytesLike(0xC0, 0x80);
  if ((high & ~(leads | tails)) == 0 && tails == ((leads << 1) & 0xFFFF) &&
      BytesLike(0xFE, 0xC0) == 0) {
    const unsigned taken = (leads & 0x8000) != 0 ? 15 : 16;
    const unsigned starts = ~tails & ((1U << taken) - 1);
    // Lane k holds byte k and the byte after it; a character's unit is made from them.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const auto units = [&](__m128i pairs) {
      const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(pairs, Splat16(0x80)), zero);
      const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pairs, Splat16(0x1F)), 6),
                                       _mm_and_si128(_mm_srli_epi16(pairs, 8), Splat16(0x3F)));
      const __m128i unit = _mm_or_si128(_mm_and_si128(ascii, _mm_and_si128(pairs, Splat16(0xFF))),
                                        _mm_andnot_si128(ascii, two));
      return bigEndian ? SwapBytesOfUnits(unit) : unit;
    };
    const unsigned firstStarts = starts & 0xFF;
    const unsigned secondStarts = starts >> 8;
    const __m128i firstShuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kStartLanes[firstStarts].data()));
    const __m128i secondShuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kStartLanes[secondStarts].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(units(_mm_unpacklo_epi8(v, next)), firstShuffle));
    out += 2 * std::popcount(firstStarts);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(units(_mm_unpackhi_epi8(v, next)), secondShuffle));
    out += 2 * std::popcount(secondStarts);
    at += taken;
    return true;
  }
  for (const unsigned char* const stop = at + 16; at < stop;) {
    if (!CharacterToUtf16(at, end, bigEndian, out)) return false;
  }
  return true;
}

// The 256-bit steps: twice as many units or bytes a step for the same work of checking and
// shaping them, which is most of what the shuffles' conversion costs. The shuffles stay those
// of 8 units, one in each half.
__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i SwapBytesOfUnits(
    __m256i units) noexcept {
  return _mm256_or_si256(_mm256_slli_epi16(units, 8), _mm256_srli_epi16(units, 8));
}

__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i WideSplat16(
    unsigned value) noexcept {
  return _mm256_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(value)));
}

__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i WideSplat8(
    unsigned value) noexcept {
  return _mm256_set1_epi8(static_cast<char>(static_cast<std::uint8_t>(value)));
}

// The two shuffles of 16 bytes as one, the first for the low half.
__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i BothShuffles(
    const TShuffles& shuffles, unsigned low, unsigned high) noexcept {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[low].data()))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles[high].data())), 1);
}

// Converts the 16 units at i, which writes at most 32 bytes, where all are below U+0800; false,
// with nothing converted, where one is not.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool WideStepFromUtf16(
    const char* units, std::size_t& i, bool bigEndian, char*& out) noexcept {
  const __m256i zero = _mm256_setzero_si256();
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + 2 * i));
  if (bigEndian) v = SwapBytesOfUnits(v);
  const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, WideSplat16(0xFF80)), zero);
  if (_mm256_movemask_epi8(ascii) == -1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    out += 16;
    i += 16;
    return true;
  }
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, WideSplat16(0xF800)), zero)) !=
      -1) {
    return false;
  }
  const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(v, 6), WideSplat16(0xC0));
  const __m256i tail = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(v, WideSplat16(0x3F)), 8),
                                       WideSplat16(0x8000));
  const __m256i forms = _mm256_blendv_epi8(_mm256_or_si256(lead, tail), v, ascii);
  // Bits 0 to 7 for the units of the low half, 16 to 23 for those of the high one.
  const auto twoBytes = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_packs_epi16(_mm256_cmpeq_epi16(ascii, zero), zero)));
  const unsigned low = twoBytes & 0xFF;
  const unsigned high = twoBytes >> 16 & 0xFF;
  const __m256i bytes = _mm256_shuffle_epi8(forms, BothShuffles(kUnitBytes, low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
  out += 8 + std::popcount(low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(bytes, 1));
  out += 8 + std::popcount(high);
  i += 16;
  return true;
}

__attribute__((target("avx2,popcnt"), always_inline)) inline std::uint32_t BytesLike(
    __m256i v, unsigned bits, unsigned value) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_and_si256(v, WideSplat8(bits)), WideSplat8(value))));
}

// The unit of the character of one or two bytes that starts at each lane's low byte, the next
// byte in its high one.
__attribute__((target("avx2,popcnt"), always_inline)) inline __m256i UnitsOfPairs(
    __m256i pairs, bool bigEndian) noexcept {
  const __m256i ascii =
      _mm256_cmpeq_epi16(_mm256_and_si256(pairs, WideSplat16(0x80)), _mm256_setzero_si256());
  const __m256i two =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(pairs, WideSplat16(0x1F)), 6),
                      _mm256_and_si256(_mm256_srli_epi16(pairs, 8), WideSplat16(0x3F)));
  const __m256i unit = _mm256_blendv_epi8(two, _mm256_and_si256(pairs, WideSplat16(0xFF)), ascii);
  return bigEndian ? SwapBytesOfUnits(unit) : unit;
}

// Converts the characters that start in the 32 bytes at `at`, with 33 bytes left to it at
// least, which writes at most 64 bytes, where all are of one and two bytes and well-formed;
// false, with nothing converted, where they are not.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool WideStepToUtf16(
    const unsigned char*& at, bool bigEndian, char*& out) noexcept {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  if (high == 0) {
    __m256i first = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
    __m256i second = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
    if (bigEndian) {
      first = SwapBytesOfUnits(first);
      second = SwapBytesOfUnits(second);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), second);
    out += 64;
    at += 32;
    return true;
  }
  const std::uint32_t leads = BytesLike(v, 0xE0, 0xC0);
  const std::uint32_t tails = BytesLike(v, 0xC0, 0x80);
  if ((high & ~(leads | tails)) != 0 || tails != static_cast<std::uint32_t>(leads << 1) ||
      BytesLike(v, 0xFE, 0xC0) != 0) {
    return false;
  }
  const bool leadLast = (leads >> 31) != 0;
  const std::uint32_t starts = ~tails & (leadLast ? 0x7FFFFFFFU : 0xFFFFFFFFU);
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  // Unpacking works within each half: the low unpack holds bytes 0 to 7 and 16 to 23, the
  // high one 8 to 15 and 24 to 31.
  const unsigned starts0 = starts & 0xFF;
  const unsigned starts1 = starts >> 8 & 0xFF;
  const unsigned starts2 = starts >> 16 & 0xFF;
  const unsigned starts3 = starts >> 24;
  const __m256i lowUnits =
      _mm256_shuffle_epi8(UnitsOfPairs(_mm256_unpacklo_epi8(v, next), bigEndian),
                          BothShuffles(kStartLanes, starts0, starts2));
  const __m256i highUnits =
      _mm256_shuffle_epi8(UnitsOfPairs(_mm256_unpackhi_epi8(v, next), bigEndian),
                          BothShuffles(kStartLanes, starts1, starts3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(lowUnits));
  out += 2 * std::popcount(starts0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(highUnits));
  out += 2 * std::popcount(starts1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(lowUnits, 1));
  out += 2 * std::popcount(starts2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(highUnits, 1));
  out += 2 * std::popcount(starts3);
  at += leadLast ? 31 : 32;
  return true;
}

// Each direction has two drivers, one of 128-bit steps and one that tries a 256-bit step
// first; the room of 3 bytes a unit and of 2 a byte holds what any step writes.
__attribute__((target("ssse3,popcnt"))) std::optional<std::size_t> FromUtf16(std::string_view bytes,
                                                                             bool bigEndian,
                                                                             char* out) noexcept {
  const char* const units = bytes.data();
  const std::size_t count = bytes.size() / 2;
  char* const start = out;
  std::size_t i = 0;
  while (i + 8 <= count) {
    if (!NarrowStepFromUtf16(units, count, i, bigEndian, out)) return std::nullopt;
  }
  while (i < count) {
    if (!UnitToUtf8(units, count, i, bigEndian, out)) return std::nullopt;
  }
  return static_cast<std::size_t>(out - start);
}

// Converts the units from i on with AVX2's steps where they fit; false for a lone surrogate.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool RestFromUtf16Avx2(
    const char* units, std::size_t count, std::size_t& i, bool bigEndian, char*& out) noexcept {
  while (i + 16 <= count) {
    if (!WideStepFromUtf16(units, i, bigEndian, out) &&
        !NarrowStepFromUtf16(units, count, i, bigEndian, out)) {
      return false;
    }
  }
  while (i + 8 <= count) {
    if (!NarrowStepFromUtf16(units, count, i, bigEndian, out)) return false;
  }
  while (i < count) {
    if (!UnitToUtf8(units, count, i, bigEndian, out)) return false;
  }
  return true;
}

__attribute__((target("avx2,popcnt"))) std::optional<std::size_t> FromUtf16Avx2(
    std::string_view bytes, bool bigEndian, char* out) noexcept {
  char* const start = out;
  std::size_t i = 0;
  if (!RestFromUtf16Avx2(bytes.data(), bytes.size() / 2, i, bigEndian, out)) return std::nullopt;
  return static_cast<std::size_t>(out - start);
}

__attribute__((target("ssse3,popcnt"))) std::optional<std::size_t> ToUtf16(std::string_view utf8,
                                                                           bool bigEndian,
                                                                           char* out) noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = at + utf8.size();
  char* const start = out;
  while (end - at >= 17) {
    if (!NarrowStepToUtf16(at, end, bigEndian, out)) return std::nullopt;
  }
  while (at < end) {
    if (!CharacterToUtf16(at, end, bigEndian, out)) return std::nullopt;
  }
  return static_cast<std::size_t>(out - start);
}

// Converts the characters from `at` on with AVX2's steps where they fit; false where no
// well-formed character starts.
__attribute__((target("avx2,popcnt"), always_inline)) inline bool RestToUtf16Avx2(
    const unsigned char*& at, const unsigned char* end, bool bigEndian, char*& out) noexcept {
  while (end - at >= 33) {
    if (!WideStepToUtf16(at, bigEndian, out) && !NarrowStepToUtf16(at, end, bigEndian, out)) {
      return false;
    }
  }
  while (end - at >= 17) {
    if (!NarrowStepToUtf16(at, end, bigEndian, out)) return false;
  }
  while (at < end) {
    if (!CharacterToUtf16(at, end, bigEndian, out)) return false;
  }
  return true;
}

__attribute__((target("avx2,popcnt"))) std::optional<std::size_t> ToUtf16Avx2(std::string_view utf8,
                                                                              bool bigEndian,
                                                                              char* out) noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
  char* const start = out;
  if (!RestToUtf16Avx2(at, at + utf8.size(), bigEndian, out)) return std::nullopt;
  return static_cast<std::size_t>(out - start);
}

// AVX-512 with VBMI2 compresses the bytes or units kept into place in one instruction: 32 units
// or 64 bytes a step, with no table.

// Converts the 32 units at i, which writes at most 64 bytes, where all are below U+0800; false,
// with nothing converted, where one is not.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,popcnt"), always_inline)) inline bool
Step512FromUtf16(const char* units, std::size_t& i, bool bigEndian, char*& out) noexcept {
  __m512i v = _mm512_loadu_si512(units + 2 * i);
  if (bigEndian) v = _mm512_or_si512(_mm512_slli_epi16(v, 8), _mm512_srli_epi16(v, 8));
  if (_mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(0x800)) != 0) return false;
  const __mmask32 ascii = _mm512_cmplt_epu16_mask(v, _mm512_set1_epi16(0x80));
  // Each unit's two-byte form, its lead in the low byte; the ASCII ones as they are.
  const __m512i lead = _mm512_or_si512(_mm512_srli_epi16(v, 6), _mm512_set1_epi16(0xC0));
  const __m512i tail =
      _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v, _mm512_set1_epi16(0x3F)), 8),
                      _mm512_set1_epi16(static_cast<short>(0x8000)));
  const __m512i forms = _mm512_mask_blend_epi16(ascii, _mm512_or_si512(lead, tail), v);
  // Every low byte, and the high byte of a two-byte form, which is never 0.
  const __mmask64 kept = _mm512_test_epi8_mask(forms, forms) | 0x5555555555555555ULL;
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, forms));
  out += std::popcount(static_cast<std::uint64_t>(kept));
  i += 32;
  return true;
}

// The unit of the character of one or two bytes that starts at each of the 32 bytes at `at`,
// from it and the byte after it.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,popcnt"), always_inline)) inline __m512i
Units512(const unsigned char* at, bool bigEndian) noexcept {
  const __m512i first =
      _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
  const __m512i second =
      _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)));
  const __mmask32 ascii = _mm512_cmplt_epu16_mask(first, _mm512_set1_epi16(0x80));
  const __m512i two =
      _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(first, _mm512_set1_epi16(0x1F)), 6),
                      _mm512_and_si512(second, _mm512_set1_epi16(0x3F)));
  const __m512i unit = _mm512_mask_blend_epi16(ascii, two, first);
  return bigEndian ? _mm512_or_si512(_mm512_slli_epi16(unit, 8), _mm512_srli_epi16(unit, 8)) : unit;
}

// Converts the characters that start in the 64 bytes at `at`, with 65 bytes left to it at
// least, which writes at most 128 bytes, where all are of one and two bytes and well-formed;
// false, with nothing converted, where they are not.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,popcnt"), always_inline)) inline bool
Step512ToUtf16(const unsigned char*& at, bool bigEndian, char*& out) noexcept {
  const __m512i v = _mm512_loadu_si512(at);
  const __mmask64 high = _mm512_movepi8_mask(v);
  const __m512i top3 = _mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xE0)));
  const __m512i top2 = _mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0)));
  const std::uint64_t leads =
      _mm512_cmpeq_epi8_mask(top3, _mm512_set1_epi8(static_cast<char>(0xC0)));
  const std::uint64_t tails =
      _mm512_cmpeq_epi8_mask(top2, _mm512_set1_epi8(static_cast<char>(0x80)));
  const std::uint64_t tooLong =
      _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xFE))),
                             _mm512_set1_epi8(static_cast<char>(0xC0)));
  if ((high & ~(leads | tails)) != 0 || tails != leads << 1 || tooLong != 0) return false;
  const bool leadLast = (leads >> 63) != 0;
  const std::uint64_t starts = ~tails & (leadLast ? ~(std::uint64_t{1} << 63) : ~std::uint64_t{0});
  const auto lowStarts = static_cast<__mmask32>(starts);
  const auto highStarts = static_cast<__mmask32>(starts >> 32);
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(lowStarts, Units512(at, bigEndian)));
  out += 2 * std::popcount(static_cast<std::uint32_t>(lowStarts));
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(highStarts, Units512(at + 32, bigEndian)));
  out += 2 * std::popcount(static_cast<std::uint32_t>(highStarts));
  at += leadLast ? 63 : 64;
  return true;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,popcnt"))) std::optional<std::size_t>
FromUtf16Avx512(std::string_view bytes, bool bigEndian, char* out) noexcept {
  const char* const units = bytes.data();
  const std::size_t count = bytes.size() / 2;
  char* const start = out;
  std::size_t i = 0;
  while (i + 32 <= count) {
    if (!Step512FromUtf16(units, i, bigEndian, out) &&
        !WideStepFromUtf16(units, i, bigEndian, out) &&
        !NarrowStepFromUtf16(units, count, i, bigEndian, out)) {
      return std::nullopt;
    }
  }
  if (!RestFromUtf16Avx2(units, count, i, bigEndian, out)) return std::nullopt;
  return static_cast<std::size_t>(out - start);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,avx2,popcnt"))) std::optional<std::size_t>
ToUtf16Avx512(std::string_view utf8, bool bigEndian, char* out) noexcept {
  const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = at + utf8.size();
  char* const start = out;
  while (end - at >= 65) {
    if (!Step512ToUtf16(at, bigEndian, out) && !WideStepToUtf16(at, bigEndian, out) &&
        !NarrowStepToUtf16(at, end, bigEndian, out)) {
      return std::nullopt;
    }
  }
  if (!RestToUtf16Avx2(at, end, bigEndian, out)) return std::nullopt;
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::optional<std::size_t> Utf16ToUtf8(std::string_view units, bool bigEndian, char* out,
                                       TSteps steps) noexcept {
  if (kHasCompress && steps == TSteps::Widest) return FromUtf16Avx512(units, bigEndian, out);
  if (kHasWideShuffles && steps != TSteps::Ssse3) return FromUtf16Avx2(units, bigEndian, out);
  if (!kHasShuffles) return std::nullopt;
  return FromUtf16(units, bigEndian, out);
}

std::optional<std::size_t> Utf8ToUtf16(std::string_view utf8, bool bigEndian, char* out,
                                       TSteps steps) noexcept {
  if (kHasCompress && steps == TSteps::Widest) return ToUtf16Avx512(utf8, bigEndian, out);
  if (kHasWideShuffles && steps != TSteps::Ssse3) return ToUtf16Avx2(utf8, bigEndian, out);
  if (!kHasShuffles) return std::nullopt;
  return ToUtf16(utf8, bigEndian, out);
}

}  // namespace vellumtrim
