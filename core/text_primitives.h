#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumtrim {

// Byte-string primitives with 1-based positions. None of them fails: out-of-range
// arguments are clamped or give an empty or zero result, by the rules below.

// Number of bytes of s.
int32_t TextLength(std::string_view s) noexcept;

// 1-based position of the leftmost occurrence of sub in s; 0 when sub is absent or either
// text is empty.
int32_t TextPos(std::string_view sub, std::string_view s) noexcept;

// Up to count bytes of s from position index. An index below 1 counts as 1 without
// shortening count; a count below 0 or an index past the end gives the empty text.
// The view points into s. Positions and counts are taken in 64 bits, so that sums of them
// made by a caller cannot wrap.
std::string_view TextCopyView(std::string_view s, int64_t index, int64_t count) noexcept;
std::string TextCopy(std::string_view s, int32_t index, int32_t count);

// The bytes that TextDelete(s, index, count) removes: `length` bytes from offset `start`
// (0-based), none when length is 0.
struct TTextRange {
  std::size_t start = 0;
  std::size_t length = 0;
};
TTextRange TextDeleteRange(std::string_view s, int64_t index, int64_t count) noexcept;

// Removes up to count bytes of s from position index. Nothing happens when index lies
// outside 1..length (an index below 1 is not moved to 1) or count is 0 or below.
void TextDelete(std::string& s, int32_t index, int32_t count);

// A text as a line stores it: up to, not including, its first 0 byte.
std::string_view UpToZero(std::string_view text) noexcept;

}  // namespace vellumtrim
