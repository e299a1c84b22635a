/*
 * Builds the stages of the editing operations and runs one over a list in memory. The builders
 * turn an empty rewrite, marker, split, matcher or rule into TNoStage, so ApplyStage need not test
 * for them; it visits the stage and hands its parts to the matching pass of TLineList.
 */
#include "core/line_stage.h"

#include <utility>

#include "core/line_matcher.h"
#include "core/line_selections.h"

namespace vellumtrim {

TLineStage RewriteStage(TLineRewrite rewrite) {
  if (!rewrite) return TNoStage{};
  return TRewriteStage{std::move(rewrite)};
}

TLineStage KeepMarkerStage(std::string_view marker) {
  if (marker.empty()) return TNoStage{};
  return FilterStage(MarkerMatcher(std::string(marker)), false);
}

TLineStage FilterStage(std::shared_ptr<const TLineMatcher> matcher, bool inverted) {
  if (matcher == nullptr) return TNoStage{};
  TKeepStage stage;
  // The lambda takes its own share of matcher, so it must be made before the move below empties
  // the parameter. With inverted true, a line that matches gives true != true, which is false, and
  // goes.
  stage.keeps = [matcher, inverted](std::string_view line) {
    return matcher->Matches(line) != inverted;
  };
  stage.matcher = std::move(matcher);
  stage.inverted = inverted;
  return stage;
}

TLineStage KeepStage(std::function<bool(std::string_view)> keeps) {
  TKeepStage stage;
  stage.keeps = std::move(keeps);
  return stage;
}

TLineStage SplitStage(TLineSplit split, std::shared_ptr<const TLineMatcher> matcher) {
  if (!split) return TNoStage{};
  return TSplitStage{std::move(split), std::move(matcher)};
}

TLineStage EveryNthStage(std::string_view stepText, std::string_view startText) {
  return TEveryNthStage{stepText, startText};
}

TLineStage WholeListStage(std::shared_ptr<const TWholeListRule> rule) {
  if (rule == nullptr) return TNoStage{};
  return TWholeListStage{std::move(rule)};
}

void ApplyStage(TLineList& lines, const TLineStage& stage) {
  std::visit(
      TOverloads{
          [](const TNoStage&) {},
          [&lines](const TRewriteStage& rewrite) { lines.RewriteLines(rewrite.rewrite); },
          [&lines](const TKeepStage& keep) {
            // A stage from KeepStage has no matcher and is asked line by line through keeps.
            if (keep.matcher != nullptr) {
              lines.KeepLinesMatching(*keep.matcher, keep.inverted);
            } else {
              lines.KeepLines([&keep](int32_t, std::string_view line) { return keep.keeps(line); });
            }
          },
          [&lines](const TSplitStage& split) {
            lines.SplitLines(split.split, split.matcher.get());
          },
          [&lines](const TEveryNthStage& everyNth) {
            // The walk is made anew for each run, since the stage is const; when Start returns
            // false the list is left as it is.
            TEveryNthLineWalk walk(everyNth.stepText, everyNth.startText);
            if (!walk.Start(lines.LineCount())) return;
            lines.KeepLines([&walk](int32_t index, std::string_view) { return walk.Keeps(index); });
          },
          [&lines](const TWholeListStage& whole) {
            // Arrange returns the whole order before ArrangeLines is called, so a throw from it
            // leaves the lines unchanged.
            lines.ArrangeLines(whole.rule->Arrange(lines.View()));
          },
      },
      stage);
}

}  // namespace vellumtrim
