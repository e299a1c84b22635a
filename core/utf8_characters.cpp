#include "core/utf8_characters.h"

#include <cstring>

namespace vellumtrim {
namespace {

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// True when the 8 bytes from p are all below 0x80: each is a character of its own.
bool AllAscii8(const char* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::size_t Utf8CharacterBytes(std::string_view s, std::size_t at) noexcept {
  if (at >= s.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const std::size_t left = s.size() - at;
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead byte; the others are plain continuations.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  if (left < length || p[1] < low || p[1] > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(p[i])) return 1;
  }
  return length;
}

int64_t Utf8CharacterCount(std::string_view s) noexcept {
  int64_t count = 0;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at >= 8 && AllAscii8(s.data() + at)) {
      at += 8;
      count += 8;
      continue;
    }
    at += Utf8CharacterBytes(s, at);
    ++count;
  }
  return count;
}

std::size_t Utf8OffsetOf(std::string_view s, int64_t count) noexcept {
  std::size_t at = 0;
  while (count > 0 && at < s.size()) {
    if (count >= 8 && s.size() - at >= 8 && AllAscii8(s.data() + at)) {
      at += 8;
      count -= 8;
      continue;
    }
    at += Utf8CharacterBytes(s, at);
    --count;
  }
  return at;
}

bool IsWellFormedUtf8(std::string_view s) noexcept {
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at >= 8 && AllAscii8(s.data() + at)) {
      at += 8;
      continue;
    }
    const std::size_t bytes = Utf8CharacterBytes(s, at);
    if (bytes == 1 && static_cast<unsigned char>(s[at]) >= 0x80) return false;
    at += bytes;
  }
  return true;
}

}  // namespace vellumtrim
