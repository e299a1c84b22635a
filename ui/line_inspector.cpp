/*
 * Turns a pointer position into the inspector's text: RowUnderPointer finds the row, if there is
 * one, and BuildInspectorText puts ruler, line and length together for it or falls back to the
 * prompt.
 */
#include "line_inspector.h"

#include <QAbstractItemView>

#include "count_conversion.h"
#include "line_list.h"
#include "text_encoding.h"
#include "text_primitives.h"

namespace vellumtrim {

const std::string& InspectorPrompt() {
  static const std::string prompt = EncodeWindows1251(
      QStringLiteral("Нажмите правой кнопкой на строке, чтобы оценить длину и позиции символов."));
  return prompt;
}

std::string BuildInspectorText(const TLineList& list, std::optional<int32_t> row) {
  if (!row) return InspectorPrompt();
  static const std::string lengthLabel = EncodeWindows1251(QStringLiteral("Общая длина = "));
  static const std::string lengthUnit = EncodeWindows1251(QStringLiteral(" символов."));
  // LineAt makes no check of its own, so a bad row has to end here, before the line is read.
  if (*row < 0 || *row >= list.LineCount()) list.GetLine(*row);  // throws the list's error
  const std::string_view whole = list.LineAt(*row);
  const std::string_view line = whole.substr(0, kInspectedBytes);
  const std::string length = FormatCount(TextLength(whole));
  std::string text;
  text.reserve(kRulerText.size() + line.size() + kInspectorRowBreak.size() + lengthLabel.size() +
               length.size() + lengthUnit.size());
  text.append(kRulerText);
  text.append(line);
  text.append(kInspectorRowBreak);
  text.append(lengthLabel);
  text.append(length);
  text.append(lengthUnit);
  return text;
}

// Without a bar find returns npos, and substr then keeps the whole text; "a|b" gives "a" and "|b"
// an empty view. The result points into the caller's text.
std::string_view FirstHintPart(std::string_view hint) { return hint.substr(0, hint.find('|')); }

std::optional<int32_t> RowUnderPointer(const QAbstractItemView& list, QPoint point) {
  // indexAt also answers for points beside the viewport, where the list's client area ends.
  if (!list.viewport()->rect().contains(point)) return std::nullopt;
  const QModelIndex index = list.indexAt(point);
  if (!index.isValid()) return std::nullopt;
  return index.row();
}

}  // namespace vellumtrim
