#include "core/rewriting_operations.h"

#include "core/line_rewrites.h"

namespace vellumtrim {
namespace {

// An empty rule changes nothing. A rule whose number text does not convert throws on the
// first line, before any line has changed; on an empty list it is never asked.
void RewriteEachLine(TLineList& lines, const TLineRewrite& rewrite) {
  if (rewrite) lines.RewriteLines(rewrite);
}

}  // namespace

void PrependToEachLine(TLineList& lines, std::string_view text) {
  RewriteEachLine(lines, PrependRewrite(text));
}

void AppendToEachLine(TLineList& lines, std::string_view text) {
  RewriteEachLine(lines, AppendRewrite(text));
}

void DeleteFirstChars(TLineList& lines, std::string_view countText) {
  RewriteEachLine(lines, DeleteFirstCharsRewrite(countText));
}

void DeleteLastChars(TLineList& lines, std::string_view countText) {
  RewriteEachLine(lines, DeleteLastCharsRewrite(countText));
}

void DeleteCharsAt(TLineList& lines, std::string_view countText, std::string_view positionText) {
  RewriteEachLine(lines, DeleteCharsAtRewrite(countText, positionText));
}

void InsertSemicolonAfter(TLineList& lines, std::string_view marker) {
  RewriteEachLine(lines, SemicolonAfterRewrite(marker));
}

void InsertSemicolonBefore(TLineList& lines, std::string_view marker) {
  RewriteEachLine(lines, SemicolonBeforeRewrite(marker));
}

void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker) {
  RewriteEachLine(lines, SemicolonBeforeFromColumn25Rewrite(marker));
}

}  // namespace vellumtrim
