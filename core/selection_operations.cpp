#include "selection_operations.h"

#include <cstdint>
#include <optional>

#include "count_conversion.h"
#include "errors.h"
#include "marker_search.h"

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
    // "Удалить каждую N-ю строку: N должно быть не меньше 1, а задано "
    throw ERangeError(
        "\xD3\xE4\xE0\xEB\xE8\xF2\xFC \xEA\xE0\xE6\xE4\xF3\xFE N-\xFE \xF1\xF2\xF0\xEE\xEA\xF3: "
        "N \xE4\xEE\xEB\xE6\xED\xEE \xE1\xFB\xF2\xFC \xED\xE5 \xEC\xE5\xED\xFC\xF8\xE5 1, "
        "\xE0 \xE7\xE0\xE4\xE0\xED\xEE " +
        FormatCount(static_cast<int32_t>(step)));
  }
  if (step == 1 && position + 1 < 0) {
    // "Удалить каждую 1-ю строку, начиная с M-й: M должно быть не меньше 0, а задано "
    throw ERangeError(
        "\xD3\xE4\xE0\xEB\xE8\xF2\xFC \xEA\xE0\xE6\xE4\xF3\xFE 1-\xFE \xF1\xF2\xF0\xEE\xEA\xF3, "
        "\xED\xE0\xF7\xE8\xED\xE0\xFF \xF1 M-\xE9: M \xE4\xEE\xEB\xE6\xED\xEE \xE1\xFB\xF2\xFC "
        "\xED\xE5 \xEC\xE5\xED\xFC\xF8\xE5 0, \xE0 \xE7\xE0\xE4\xE0\xED\xEE " +
        FormatCount(static_cast<int32_t>(position + 1)));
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
