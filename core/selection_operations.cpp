#include "core/selection_operations.h"

#include <cstdint>
#include <optional>

#include "core/count_conversion.h"
#include "core/errors.h"
#include "marker_search_p.h"

namespace vellumtrim {

void DeleteEveryNthLine(TLineList& lines, std::string_view stepText, std::string_view startText) {
  // The deletions walk with a position s: each deletes the line at s + 1 and then moves s on
  // by N - 1, while s < LineCount - 1. Held in 64 bits, s cannot wrap around.
  const int64_t count = lines.LineCount();
  int64_t position = 0;
  if (count >= 2 && !stepText.empty() && !startText.empty()) {
    position = int64_t{ParseCount(startText)} - 1;
  }
  if (position >= count - 1) return;  // no deletion at all, so stepText is never converted

  // N is converted only after the first deletion; converting it earlier merely lets a value
  // that would never end be refused before anything has changed.
  const std::optional<int32_t> parsedStep = TryParseCount(stepText);
  if (!parsedStep) lines.DeleteLine(static_cast<int32_t>(position + 1));  // below 0: no-op
  const int64_t step = parsedStep ? *parsedStep : ParseCount(stepText);   // the latter throws
  if (step <= 0) {
    throw ERangeError("Удалить каждую N-ю строку: N должно быть не меньше 1, а задано " +
                          FormatCount(static_cast<int32_t>(step)),
                      TMessageEncoding::Utf8);
  }
  if (step == 1 && position + 1 < 0) {
    throw ERangeError(
        "Удалить каждую 1-ю строку, начиная с M-й: M должно быть не меньше 0, а задано " +
            FormatCount(static_cast<int32_t>(position + 1)),
        TMessageEncoding::Utf8);
  }

  // Passes at a position below -1 delete nothing and only move it on by N - 1: skip them.
  int64_t next = position + 1;
  if (next < 0) next += (-next + step - 2) / (step - 1) * (step - 1);
  if (next >= count) return;
  // After j deletions the position is next - 1 + j(N - 1) in a list j lines shorter, so the
  // lines deleted are those at next, next + N, next + 2N, ... in the original numbering.
  lines.KeepLines([&next, step](int32_t index, std::string_view) {
    if (index != next) return true;
    next += step;
    return false;
  });
}

void KeepLinesContaining(TLineList& lines, std::string_view marker) {
  if (marker.empty()) return;
  lines.KeepLines([marker](int32_t, std::string_view line) {
    return FindMarker(line, marker) != std::string_view::npos;
  });
}

}  // namespace vellumtrim
