/*
 * Finds, copies and deletes parts of byte strings, turning 1-based positions into 0-based offsets.
 * TextCopy and TextDelete leave the range rules to TextCopyView and TextDeleteRange, which work in
 * 64 bits.
 */
#include "core/text_primitives.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vellumtrim {

int32_t TextLength(std::string_view s) noexcept {
  // A longer text reports INT32_MAX rather than wrapping to a negative length.
  return s.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s.size());
}

int32_t TextPos(std::string_view sub, std::string_view s) noexcept {
  if (sub.empty() || s.empty()) return 0;
  const std::size_t found = s.find(sub);
  return found == std::string_view::npos ? 0 : static_cast<int32_t>(found + 1);
}

std::string_view TextCopyView(std::string_view s, int64_t index, int64_t count) noexcept {
  const auto length = static_cast<int64_t>(s.size());
  if (length == 0) return {};
  if (index < 1) index = 1;
  if (index > length || count < 0) return {};
  // For "abcde", index 4 and count 10, count becomes 5 - 4 + 1 = 2, giving "de".
  count = std::min(count, length - index + 1);
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

std::string TextCopy(std::string_view s, int32_t index, int32_t count) {
  return std::string(TextCopyView(s, index, count));
}

TTextRange TextDeleteRange(std::string_view s, int64_t index, int64_t count) noexcept {
  const auto length = static_cast<int64_t>(s.size());
  // Unlike in TextCopyView, index 0 gives an empty range here.
  if (length == 0 || index < 1 || index > length || count <= 0) return {};
  count = std::min(count, length - index + 1);
  return {static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)};
}

void TextDelete(std::string& s, int32_t index, int32_t count) {
  const TTextRange removed = TextDeleteRange(s, index, count);
  // An empty range has start 0 and length 0, so erase removes nothing.
  s.erase(removed.start, removed.length);
}

std::string_view UpToZero(std::string_view text) noexcept {
  const void* zero = std::memchr(text.data(), 0, text.size());
  if (zero == nullptr) return text;
  return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
}

}  // namespace vellumtrim
