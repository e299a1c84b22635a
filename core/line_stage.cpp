#include "core/line_stage.h"

#include <utility>

#include "core/line_matcher.h"
#include "core/line_selections.h"

namespace vellumtrim {

TLineStage RewriteStage(TLineRewrite rewrite) {
  TLineStage stage;
  if (rewrite) {
    stage.kind = TLineStage::TKind::Rewrite;
    stage.rewrite = std::move(rewrite);
  }
  return stage;
}

TLineStage KeepMarkerStage(std::string_view marker) {
  if (marker.empty()) return {};
  return FilterStage(MarkerMatcher(std::string(marker)), false);
}

TLineStage FilterStage(std::shared_ptr<const TLineMatcher> matcher, bool inverted) {
  TLineStage stage;
  if (matcher != nullptr) {
    stage.kind = TLineStage::TKind::Keep;
    stage.keeps = [matcher, inverted](std::string_view line) {
      return matcher->Matches(line) != inverted;
    };
    stage.matcher = std::move(matcher);
    stage.inverted = inverted;
  }
  return stage;
}

TLineStage KeepStage(std::function<bool(std::string_view)> keeps) {
  TLineStage stage;
  stage.kind = TLineStage::TKind::Keep;
  stage.keeps = std::move(keeps);
  return stage;
}

TLineStage EveryNthStage(std::string_view stepText, std::string_view startText) {
  TLineStage stage;
  stage.kind = TLineStage::TKind::EveryNth;
  stage.stepText = stepText;
  stage.startText = startText;
  return stage;
}

void ApplyStage(TLineList& lines, const TLineStage& stage) {
  switch (stage.kind) {
    case TLineStage::TKind::Nothing:
      return;
    case TLineStage::TKind::Rewrite:
      lines.RewriteLines(stage.rewrite);
      return;
    case TLineStage::TKind::Keep:
      if (stage.matcher != nullptr) {
        lines.KeepLinesMatching(*stage.matcher, stage.inverted);
      } else {
        lines.KeepLines([&stage](int32_t, std::string_view line) { return stage.keeps(line); });
      }
      return;
    case TLineStage::TKind::EveryNth: {
      TEveryNthLineWalk walk(stage.stepText, stage.startText);
      if (!walk.Start(lines.LineCount())) return;
      lines.KeepLines([&walk](int32_t index, std::string_view) { return walk.Keeps(index); });
      return;
    }
  }
}

}  // namespace vellumtrim
