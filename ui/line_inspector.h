#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QAbstractItemView;

namespace vellumtrim {

class TLineList;

// The two-row column ruler shown above an inspected line, each row ended by LF CR.
inline constexpr std::string_view kRulerText =
    "         10        20        30        40\n\r"
    "1234567890123456789012345678901234567890123456789\n\r";

// The pair that ends a row of the inspector's text.
inline constexpr std::string_view kInspectorRowBreak = "\n\r";

// What the inspector shows when the pointer is over no row (Windows-1251 bytes); from the
// first hiding of the inspector on it is also the list's tooltip.
const std::string& InspectorPrompt();

// Bytes of a line that the inspector shows: a window of that text is already many screens
// high, or as wide as a window can be, and building it costs nothing on a pointer movement.
inline constexpr int32_t kInspectedBytes = 65536;

// The inspector's text for a row of the list: the ruler, the line unchanged (its first
// kInspectedBytes bytes), LF CR and the row "Общая длина = <bytes> символов." with the length
// of the whole line; the prompt when row is empty. Throws EStringListError for a row outside
// the list.
std::string BuildInspectorText(const TLineList& list, std::optional<int32_t> row);

// A tooltip text up to, not including, its first "|"; the whole text without one.
std::string_view FirstHintPart(std::string_view hint);

// The row of the list view under a point in its viewport's coordinates: none outside the
// viewport and none where no row is (below the last row of a short list).
std::optional<int32_t> RowUnderPointer(const QAbstractItemView& list, QPoint point);

}  // namespace vellumtrim
