#include "text_primitives.h"

#include <climits>

namespace vellumtrim {

int32_t TextLength(std::string_view s) noexcept {
  return s.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s.size());
}

int32_t TextPos(std::string_view sub, std::string_view s) noexcept {
  if (sub.empty() || s.empty()) return 0;
  const std::size_t found = s.find(sub);
  return found == std::string_view::npos ? 0 : static_cast<int32_t>(found + 1);
}

std::string_view TextCopyView(std::string_view s, int32_t index, int32_t count) noexcept {
  const int32_t length = TextLength(s);
  if (length == 0) return {};
  if (index < 1) index = 1;
  if (index > length || count < 0) return {};
  const int32_t rest = length - index + 1;
  if (count > rest) count = rest;
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

std::string TextCopy(std::string_view s, int32_t index, int32_t count) {
  return std::string(TextCopyView(s, index, count));
}

void TextDelete(std::string& s, int32_t index, int32_t count) {
  const int32_t length = TextLength(s);
  if (length == 0 || index < 1 || index > length || count <= 0) return;
  const int32_t rest = length - index + 1;
  if (count > rest) count = rest;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

}  // namespace vellumtrim
