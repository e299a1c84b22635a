#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellumtrim {

// Characters of a byte string read as UTF-8, for the operations that count. A character is
// one well-formed sequence (no overlong forms, no surrogates, nothing above U+10FFFF) or,
// failing that, one single byte: a byte that begins no well-formed sequence counts as one
// character of its own, and the bytes after it are read afresh. So every byte string splits
// into characters in exactly one way, a cut between characters never splits a sequence, and
// the count agrees with a decoder that shows each such byte as U+FFFD.

// Bytes of the character that starts at s[at]: 1 to 4; 0 when at is at or past the end.
std::size_t Utf8CharacterBytes(std::string_view s, std::size_t at) noexcept;

// Number of characters in s.
int64_t Utf8CharacterCount(std::string_view s) noexcept;

// Byte offset of the end of the first `count` characters of s, or s.size() when s has fewer;
// 0 for a count of 0 or below.
std::size_t Utf8OffsetOf(std::string_view s, int64_t count) noexcept;

// Byte offset where the last `count` characters of s begin, walking back from the end, so
// that the cost is that of those characters alone; npos when s has fewer than `count`
// characters, s.size() for a count of 0 or below. The characters are the ones the walk from
// the start finds: a sequence ending a step back is a character only when it is well formed.
std::size_t Utf8StartOfLast(std::string_view s, int64_t count) noexcept;

// Bytes at the end of s that begin a well-formed sequence which the end cuts short: 0 to 3.
// Where s is only the start of a text, they are the start of a character still to come, not
// bytes that begin none.
std::size_t Utf8CutSequenceBytes(std::string_view s) noexcept;

// True when s is well-formed UTF-8 throughout (the empty text is).
bool IsWellFormedUtf8(std::string_view s) noexcept;

}  // namespace vellumtrim
