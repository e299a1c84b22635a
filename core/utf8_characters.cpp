#include "core/utf8_characters.h"

#include <bit>
#include <cstring>

namespace vellumtrim {
namespace {

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// What a lead byte asks of the bytes after it: the sequence's length (0 for a byte that leads
// none) and the range of its second byte; the others are plain continuations.
struct TLead {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

TLead LeadOf(unsigned char lead) noexcept {
  TLead rule;
  if (lead >= 0xC2 && lead <= 0xDF) {
    rule.length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    rule.length = 3;
    if (lead == 0xE0) rule.low = 0xA0;   // no overlong form
    if (lead == 0xED) rule.high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    rule.length = 4;
    if (lead == 0xF0) rule.low = 0x90;   // no overlong form
    if (lead == 0xF4) rule.high = 0x8F;  // nothing above U+10FFFF
  }
  return rule;
}

// Whether the `count` bytes from p (at most the sequence's length) follow the lead's rule.
bool FollowsLead(const unsigned char* p, std::size_t count, const TLead& rule) noexcept {
  if (count > 1 && (p[1] < rule.low || p[1] > rule.high)) return false;
  for (std::size_t i = 2; i < count; ++i) {
    if (!IsContinuation(p[i])) return false;
  }
  return true;
}

// Utf8CharacterBytes for at < s.size(), inline in the loops that walk a line: ASCII and the
// two-byte sequences (Cyrillic, Greek, most Latin letters with marks) take the short way.
inline std::size_t BytesAt(std::string_view s, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  const std::size_t left = s.size() - at;
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && IsContinuation(p[1]) ? 2 : 1;
  const TLead rule = LeadOf(lead);
  if (rule.length == 0 || left < rule.length || !FollowsLead(p, rule.length, rule)) return 1;
  return rule.length;
}

}  // namespace

std::size_t Utf8CharacterBytes(std::string_view s, std::size_t at) noexcept {
  return at < s.size() ? BytesAt(s, at) : 0;
}

std::size_t Utf8StartOfLast(std::string_view s, int64_t count) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t end = s.size();
  for (; count > 0; --count) {
    if (end == 0) return std::string_view::npos;
    std::size_t start = end - 1;
    if (IsContinuation(p[start])) {
      // A well-formed sequence ending here has its lead one to three bytes back; a lead byte
      // is never inside another sequence, so the walk from the start finds it too. Else the
      // last byte is a character of its own.
      std::size_t lead = start;
      while (lead > 0 && end - lead < 4 && IsContinuation(p[lead])) --lead;
      const TLead rule = LeadOf(p[lead]);
      if (rule.length == end - lead && FollowsLead(p + lead, rule.length, rule)) start = lead;
    }
    end = start;
  }
  return end;
}

std::size_t Utf8CutSequenceBytes(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // The lead of a cut sequence stands among the last three bytes, continuations after it.
  for (std::size_t tail = 1; tail <= 3 && tail <= s.size(); ++tail) {
    const unsigned char byte = p[s.size() - tail];
    if (IsContinuation(byte)) continue;
    const TLead rule = LeadOf(byte);
    return rule.length > tail && FollowsLead(p + s.size() - tail, tail, rule) ? tail : 0;
  }
  return 0;
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The characters in the 8 bytes from p, when they hold only whole characters of one and two
// bytes, well formed, the first starting at p (the common case of Cyrillic, Greek and most
// Latin text); 0 otherwise, and for the bytes of any longer or stray sequence.
int WordOfShortCharacters(const char* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  static_assert(std::endian::native == std::endian::little);
  const uint64_t high = word & kHighBits;
  if (high == 0) return 8;
  const uint64_t bit6 = (word << 1) & kHighBits;
  const uint64_t bit5 = (word << 2) & kHighBits;
  if ((high & bit6 & bit5) != 0) return 0;  // E0 to FF: longer sequences, or stray bytes
  const uint64_t continuation = high & ~bit6;
  const uint64_t leads = high & bit6;  // C0 to DF
  // C0 and C1 lead only overlong forms: a lead byte of two is C2 or above.
  const uint64_t above = ((word & 0x1E1E1E1E1E1E1E1EULL) + 0x7F7F7F7F7F7F7F7FULL) & kHighBits;
  if ((leads & ~above) != 0) return 0;
  // Each lead followed by one continuation byte and each continuation byte by a lead, the
  // last byte no lead of a character that goes on past the word.
  if (continuation != (leads << 8) || (leads >> 56) != 0) return 0;
  // One bit a byte at most: a multiply adds them up in the top byte, where std::popcount
  // would call libgcc's software count on the baseline x86-64 this is built for.
  return 8 - static_cast<int>(((continuation >> 7) * 0x0101010101010101ULL) >> 56);
}

}  // namespace

int64_t Utf8CharacterCount(std::string_view s) noexcept {
  int64_t count = 0;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at >= 8) {
      if (const int characters = WordOfShortCharacters(s.data() + at); characters > 0) {
        at += 8;
        count += characters;
        continue;
      }
      // One character at a time up to where the word ended, so that text of longer or stray
      // sequences costs no more than one look at each word.
      for (const std::size_t end = at + 8; at < end; ++count) at += BytesAt(s, at);
      continue;
    }
    at += BytesAt(s, at);
    ++count;
  }
  return count;
}

std::size_t Utf8OffsetOf(std::string_view s, int64_t count) noexcept {
  std::size_t at = 0;
  while (count > 0 && at < s.size()) {
    if (s.size() - at >= 8) {
      const int characters = WordOfShortCharacters(s.data() + at);
      if (characters > 0 && characters <= count) {
        at += 8;
        count -= characters;
        continue;
      }
      if (characters == 0) {
        for (const std::size_t end = at + 8; at < end && count > 0; --count) at += BytesAt(s, at);
        continue;
      }
    }
    at += BytesAt(s, at);
    --count;
  }
  return at;
}

bool IsWellFormedUtf8(std::string_view s) noexcept {
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at >= 8 && WordOfShortCharacters(s.data() + at) > 0) {
      at += 8;
      continue;
    }
    const std::size_t bytes = BytesAt(s, at);
    if (bytes == 1 && static_cast<unsigned char>(s[at]) >= 0x80) return false;
    at += bytes;
  }
  return true;
}

}  // namespace vellumtrim
