/*
 * Builds a text about the list row under the pointer and opens or closes a window that shows it.
 * PointAt turns a point into a row, or none, and stores the finished bytes with their encoding.
 * Toggle works from that stored pair, so the window shows the row of the last PointAt call,
 * wherever the pointer is by then. With no row, the text is a prompt.
 */
#include "ui/inspector/line_inspector.h"

#include <QListView>

#include "core/count_conversion.h"
#include "core/text_primitives.h"
#include "core/utf8_characters.h"
#include "text/messages.h"
#include "text/windows_1251.h"
#include "ui/inspector/control_tooltip.h"
#include "ui/inspector/line_hint_window.h"
#include "ui/list/shown_lines.h"

namespace vellumtrim {

const std::string& InspectorPrompt() {
  static const std::string prompt = EncodeWindows1251(messages::InspectorPrompt());
  return prompt;
}

std::string BuildInspectorText(const TShownLines& list, std::optional<int32_t> row,
                               const TEncoding& encoding) {
  // Encodings are compared by address, so only the DefaultEncoding() object itself takes the path
  // with the cached Windows-1251 labels.
  const bool windows1251 = &encoding == &DefaultEncoding();
  if (!row)
    return windows1251 ? InspectorPrompt() : TypedBytes(encoding, messages::InspectorPrompt());
  static const std::string lengthLabel = EncodeWindows1251(messages::InspectorLengthLabel());
  static const std::string lengthUnit = EncodeWindows1251(messages::InspectorLengthUnit());
  // In a list of 5 lines, rows -1 and 5 both stop here, before LineAt gets an index out of range.
  if (*row < 0 || *row >= list.LineCount()) list.GetLine(*row);  // throws the list's error
  const std::string_view whole = list.LineAt(*row);
  std::string label =
      windows1251 ? lengthLabel : TypedBytes(encoding, messages::InspectorLengthLabel());
  std::string unit =
      windows1251 ? lengthUnit : TypedBytes(encoding, messages::InspectorLengthUnit());
  std::string_view line = whole.substr(0, kInspectedBytes);
  // Measured on the whole line, so the figure stays true when the text shown is cut.
  std::string length = FormatCount(TextLength(whole));
  if (!IsOneBytePerCharacter(encoding)) {
    // Here kInspectedBytes limits characters, not bytes: it is turned into a byte offset, so a
    // line of two-byte characters may keep twice as many bytes.
    line = whole.substr(0, Utf8OffsetOf(whole, kInspectedBytes));
    const int64_t characters = Utf8CharacterCount(whole);
    // Clamped before the cast: 2147483648 characters would show as 2147483647 instead of wrapping
    // to a negative number.
    length = FormatCount(characters > INT32_MAX ? INT32_MAX : static_cast<int32_t>(characters));
  }
  std::string text;
  text.reserve(kRulerText.size() + line.size() + kInspectorRowBreak.size() + label.size() +
               length.size() + unit.size());
  text.append(kRulerText);
  text.append(line);
  text.append(kInspectorRowBreak);
  text.append(label);
  text.append(length);
  text.append(unit);
  return text;
}

TInspectorDrawing InspectorDrawing(const std::string& text, const TEncoding& encoding) {
  return {DecodeLine(encoding, text), IsOneBytePerCharacter(encoding)
                                          ? THintColumns::AsTheFontSetsThem
                                          : THintColumns::OnePerCharacter};
}

std::optional<int32_t> RowUnderPointer(const QAbstractItemView& list, QPoint point) {
  // indexAt also answers for points beside the viewport, where the list's client area ends.
  if (!list.viewport()->rect().contains(point)) return std::nullopt;
  const QModelIndex index = list.indexAt(point);
  if (!index.isValid()) return std::nullopt;
  return index.row();
}

void TLineInspector::PointAt(QPoint point) {
  m_text = BuildInspectorText(m_lines, RowUnderPointer(m_list, point), *m_encoding);
  // Kept beside the bytes because Toggle must decode them with the encoding they were built in,
  // even if m_encoding has changed since.
  m_textEncoding = m_encoding;
}

void TLineInspector::Toggle() {
  TControlTooltip& tooltip = *TControlTooltip::Of(&m_list);
  if (!m_shown) {
    tooltip.SetShowHint(false);
    // The window shows the text itself: as the tooltip's text it would end at a "|".
    const TInspectorDrawing drawing = InspectorDrawing(m_text, *m_textEncoding);
    // The tooltip, off while the window is open, holds what Windows-1251 can of the text.
    tooltip.SetHint(m_textEncoding == &DefaultEncoding() ? m_text
                                                         : EncodeWindows1251(drawing.text));
    m_window = ShowLineHint(&m_list, drawing.text, drawing.columns);
  } else {
    // m_text is left alone, so another Toggle without a PointAt between reopens the same text.
    tooltip.SetShowHint(true);
    tooltip.SetHint(InspectorPrompt());
    HideLineHint(m_window);
  }
  m_shown = !m_shown;
}

}  // namespace vellumtrim
