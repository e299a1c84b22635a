/*
 * Deletes lines by telling the list which to keep, by number or by content.
 */
#include "core/selection_operations.h"

#include "core/line_selections.h"

namespace vellumtrim {

void DeleteEveryNthLine(TLineList& lines, std::string_view stepText, std::string_view startText) {
  TEveryNthLineWalk walk(stepText, startText);
  // The walk needs the line count before Keeps is asked about any line.
  if (!walk.Start(lines.LineCount())) return;
  lines.KeepLines([&walk](int32_t index, std::string_view) { return walk.Keeps(index); });
}

void KeepLinesContaining(TLineList& lines, std::string_view marker) {
  if (marker.empty()) return;
  lines.KeepLinesHolding(marker);
}

}  // namespace vellumtrim
