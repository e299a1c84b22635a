#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/line_rewrites.h"

namespace vellumtrim {

// What one editing operation does to lines that come one at a time: the one form of each
// operation that the list (ApplyStage), the line stream (line_chain.h) and the tests run.
// Texts are held as views and must outlive the stage.
struct TLineStage {
  enum class TKind {
    Nothing,   // the operation changes no line whatever the lines are
    Rewrite,   // every line is replaced by rewrite(line)
    Keep,      // the lines for which keeps(line) is false go
    EveryNth,  // "delete every N-th line", decided by TEveryNthLineWalk (line_selections.h)
  };
  TKind kind = TKind::Nothing;
  TLineRewrite rewrite;
  std::function<bool(std::string_view)> keeps;
  // For Keep, when set: keeps(line) is exactly "the matcher matches line" (with inverted,
  // "does not"), so that a caller may search many lines for it at once (matching_lines.h).
  std::shared_ptr<const TLineMatcher> matcher;
  bool inverted = false;
  // For EveryNth: the texts of N and M.
  std::string_view stepText;
  std::string_view startText;
};

TLineStage RewriteStage(TLineRewrite rewrite);
// Keeps the lines that hold marker; an empty marker changes nothing.
TLineStage KeepMarkerStage(std::string_view marker);
// Keeps the lines that the matcher matches, or with inverted those it does not; a null
// matcher (an empty text) changes nothing.
TLineStage FilterStage(std::shared_ptr<const TLineMatcher> matcher, bool inverted);
// Keeps the lines for which keeps(line) is true.
TLineStage KeepStage(std::function<bool(std::string_view)> keeps);
TLineStage EveryNthStage(std::string_view stepText, std::string_view startText);

// Runs the stage over the whole list in one linear pass; observers hear of it once. A
// rewrite that fails (a number text that does not convert) fails on the first line, before
// any line has changed, and not at all on an empty list; "delete every N-th" raises its
// errors before its first deletion (line_selections.h).
void ApplyStage(TLineList& lines, const TLineStage& stage);

}  // namespace vellumtrim
