#include "core/line_rewrites.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/count_conversion.h"
#include "core/marker_search.h"
#include "core/text_primitives.h"

namespace vellumtrim {
namespace {

constexpr std::string_view kSemicolon = ";";

// Pieces without the empty ones, so that a line that is one part of its old self is kept
// where it is instead of being copied.
TLinePieces Join(std::string_view a, std::string_view b, std::string_view c = {}) {
  TLinePieces pieces;
  for (std::string_view part : {a, b, c}) {
    if (!part.empty()) pieces.part[pieces.count++] = part;
  }
  return pieces;
}

// The bytes of s that stay after TextDelete, as the part before and the part after the cut.
TLinePieces DeleteView(std::string_view s, int64_t index, int64_t count) {
  const TTextRange removed = TextDeleteRange(s, index, count);
  return Join(s.substr(0, removed.start), s.substr(removed.start + removed.length));
}

// 1-based position of marker in s, 0 when absent (TextPos).
int64_t Position(std::string_view marker, std::string_view s) {
  const std::size_t found = FindMarker(s, marker);
  return found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
}

// The rule of a number text that does not convert: it fails where the operation converts,
// on the first line.
TLineRewrite FailingRewrite(std::string_view badText) {
  return [badText](std::string_view) -> TLinePieces {
    ParseCount(badText);  // throws: the text does not convert
    return {};
  };
}

}  // namespace

TLineRewrite PrependRewrite(std::string_view text) {
  if (text.empty()) return {};
  const std::string_view kept = UpToZero(text);
  if (kept.size() < text.size()) {
    return [kept](std::string_view) { return Join(kept, {}); };
  }
  return [kept](std::string_view line) { return Join(kept, line); };
}

TLineRewrite AppendRewrite(std::string_view text) {
  if (text.empty()) return {};
  return [kept = UpToZero(text)](std::string_view line) { return Join(line, kept); };
}

TLineRewrite DeleteFirstCharsRewrite(std::string_view countText) {
  if (countText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  return [k = int64_t{*count}](std::string_view line) { return DeleteView(line, 1, k); };
}

TLineRewrite DeleteLastCharsRewrite(std::string_view countText) {
  if (countText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  return [k = int64_t{*count}](std::string_view line) {
    return DeleteView(line, static_cast<int64_t>(line.size()) - k + 1, k);
  };
}

TLineRewrite DeleteCharsAtRewrite(std::string_view countText, std::string_view positionText) {
  if (countText.empty() || positionText.empty()) return {};
  const std::optional<int32_t> count = TryParseCount(countText);
  if (!count) return FailingRewrite(countText);
  const std::optional<int32_t> position = TryParseCount(positionText);
  if (!position) return FailingRewrite(positionText);
  return [k = int64_t{*count}, p = int64_t{*position}](std::string_view line) {
    return DeleteView(line, p, k);
  };
}

TLineRewrite SemicolonAfterRewrite(std::string_view marker) {
  if (marker.empty()) return {};
  return [marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const int64_t after = Position(marker, line) + static_cast<int64_t>(marker.size());
    return Join(TextCopyView(line, 1, after - 1), kSemicolon,
                TextCopyView(line, after + 1, length - after + 1));
  };
}

TLineRewrite SemicolonBeforeRewrite(std::string_view marker) {
  if (marker.empty()) return {};
  return [marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const int64_t at = Position(marker, line);
    return Join(TextCopyView(line, 1, at - 1), kSemicolon, TextCopyView(line, at, length - at + 1));
  };
}

TLineRewrite SemicolonBeforeFromColumn25Rewrite(std::string_view marker) {
  if (marker.empty()) return {};
  return [marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const std::string_view head = TextCopyView(line, 1, 24);
    const std::string_view rest = TextCopyView(line, 25, length - 24);
    const int64_t at = Position(marker, rest);
    // Head and the part of Rest before the marker lie side by side in the line.
    const std::string_view beforeMarker = TextCopyView(rest, 1, at - 1);
    const std::string_view front = line.substr(0, head.size() + beforeMarker.size());
    return Join(front, kSemicolon,
                TextCopyView(rest, at, static_cast<int64_t>(rest.size()) - at + 1));
  };
}

}  // namespace vellumtrim
