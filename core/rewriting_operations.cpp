#include "core/rewriting_operations.h"

#include <algorithm>
#include <cstdint>

#include "core/count_conversion.h"
#include "core/text_primitives.h"
#include "marker_search_p.h"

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

}  // namespace

// A stored line ends at a 0 byte, so a text with one cuts off whatever would follow it.

void PrependToEachLine(TLineList& lines, std::string_view text) {
  const std::string_view kept = UpToZero(text);
  lines.RewriteLines([text, kept](std::string_view line) {
    return kept.size() < text.size() ? Join(kept, {}) : Join(kept, line);
  });
}

void AppendToEachLine(TLineList& lines, std::string_view text) {
  const std::string_view kept = UpToZero(text);
  lines.RewriteLines([kept](std::string_view line) { return Join(line, kept); });
}

// The number texts are converted once, where the first line would convert them: the texts
// do not change during a run, so every line would get the same values, and a bad text fails
// before any line has changed.

void DeleteFirstChars(TLineList& lines, std::string_view countText) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  const int64_t count = ParseCount(countText);
  lines.RewriteLines([count](std::string_view line) { return DeleteView(line, 1, count); });
}

void DeleteLastChars(TLineList& lines, std::string_view countText) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  const int64_t count = ParseCount(countText);
  lines.RewriteLines([count](std::string_view line) {
    return DeleteView(line, static_cast<int64_t>(line.size()) - count + 1, count);
  });
}

void DeleteCharsAt(TLineList& lines, std::string_view countText, std::string_view positionText) {
  if (lines.LineCount() == 0 || countText.empty() || positionText.empty()) return;
  const int64_t count = ParseCount(countText);
  const int64_t position = ParseCount(positionText);
  lines.RewriteLines(
      [count, position](std::string_view line) { return DeleteView(line, position, count); });
}

void InsertSemicolonAfter(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  lines.RewriteLines([marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const int64_t after = Position(marker, line) + static_cast<int64_t>(marker.size());
    return Join(TextCopyView(line, 1, after - 1), kSemicolon,
                TextCopyView(line, after + 1, length - after + 1));
  });
}

void InsertSemicolonBefore(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  lines.RewriteLines([marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const int64_t at = Position(marker, line);
    return Join(TextCopyView(line, 1, at - 1), kSemicolon, TextCopyView(line, at, length - at + 1));
  });
}

void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  lines.RewriteLines([marker](std::string_view line) {
    const auto length = static_cast<int64_t>(line.size());
    const std::string_view head = TextCopyView(line, 1, 24);
    const std::string_view rest = TextCopyView(line, 25, length - 24);
    const int64_t at = Position(marker, rest);
    // Head and the part of Rest before the marker lie side by side in the line.
    const std::string_view beforeMarker = TextCopyView(rest, 1, at - 1);
    const std::string_view front = line.substr(0, head.size() + beforeMarker.size());
    return Join(front, kSemicolon, TextCopyView(rest, at, static_cast<int64_t>(rest.size()) - at + 1));
  });
}

}  // namespace vellumtrim
