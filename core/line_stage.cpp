/*
 * Builds stages from rules and text views, then carries one out on a list by switching on its
 * kind. The rewrite and marker builders leave the kind at Nothing when given an empty rule or
 * marker, so ApplyStage returns without touching the list.
 */
#include "core/line_stage.h"

#include <utility>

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
  TLineStage stage;
  if (!marker.empty()) {
    stage.kind = TLineStage::TKind::Keep;
    stage.keeps = [marker](std::string_view line) { return LineHasMarker(line, marker); };
    stage.marker = marker;
  }
  return stage;
}

TLineStage EveryNthStage(std::string_view stepText, std::string_view startText) {
  TLineStage stage;
  // Set even for empty texts: the walk decides what those mean.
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
      if (!stage.marker.empty()) {
        lines.KeepLinesHolding(stage.marker);
      } else {
        lines.KeepLines([&stage](int32_t, std::string_view line) { return stage.keeps(line); });
      }
      return;
    case TLineStage::TKind::EveryNth: {
      TEveryNthLineWalk walk(stage.stepText, stage.startText);
      // Start must answer true before Keeps is asked. With N = 3, M = 1 and ten lines it sets the
      // next deletion to index 1, and Keeps drops 1, 4 and 7.
      if (!walk.Start(lines.LineCount())) return;
      lines.KeepLines([&walk](int32_t index, std::string_view) { return walk.Keeps(index); });
      return;
    }
  }
}

}  // namespace vellumtrim
