#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/encodings.h"
#include "ui/inspector/line_hint_window.h"
#include "ui/list/shown_lines.h"

class QAbstractItemView;
class QListView;

namespace vellumtrim {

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
// The text (the prompt too) is in the lines' encoding. In an encoding of more than one byte a
// character, the line's lines are UTF-8: its first kInspectedBytes characters as they are (a
// byte that begins no valid sequence included), and the length counting its characters.
std::string BuildInspectorText(const TShownLines& list, std::optional<int32_t> row,
                               const TEncoding& encoding = DefaultEncoding());

// The inspector's text as it is drawn: single-byte text as the font sets it; UTF-8 text
// decoded, each byte that begins no valid sequence as U+FFFD, one character (code point) a
// column so that each stays under its column of the ruler.
struct TInspectorDrawing {
  QString text;
  THintColumns columns;
};
TInspectorDrawing InspectorDrawing(const std::string& text, const TEncoding& encoding);

// The row of the list view under a point in its viewport's coordinates: none outside the
// viewport and none where no row is (below the last row of a short list).
std::optional<int32_t> RowUnderPointer(const QAbstractItemView& list, QPoint point);

// The line inspector of the window's list: the text for the row last under the pointer, and
// the window that shows it, opened and closed in turn by the right button. The list's
// tooltip is switched off while the window is open, and offers InspectorPrompt() from the
// first closing on. Owned by the main window, whose handlers hand it the list's mouse.
class TLineInspector final {
 public:
  // `list` must carry a TControlTooltip and outlive the inspector's open window.
  TLineInspector(QListView& list, const TShownLines& lines) : m_list(list), m_lines(lines) {}

  // Clears the flag, as the window's creation does.
  void Reset() { m_shown = false; }
  // The encoding the lines are read in (BuildInspectorText).
  void SetEncoding(const TEncoding& encoding) { m_encoding = &encoding; }
  // Rebuilds the text for the row under `point`, in the list viewport's coordinates.
  void PointAt(QPoint point);
  // Opens the window on the text last built, or closes the open one.
  void Toggle();

  // True while the window is on screen.
  bool Shown() const { return m_shown; }
  // What the window shows for the row last under the pointer (BuildInspectorText): bytes in
  // the encoding TextEncoding names.
  const std::string& Text() const { return m_text; }
  const TEncoding& TextEncoding() const { return *m_textEncoding; }
  // The window while it is on screen (owned by the list), nullptr otherwise.
  THintWindow* Window() const { return m_window; }

 private:
  QListView& m_list;
  TShownLines m_lines;
  bool m_shown = false;
  const TEncoding* m_encoding = &DefaultEncoding();
  std::string m_text;
  const TEncoding* m_textEncoding = &DefaultEncoding();  // the encoding m_text was built in
  THintWindow* m_window = nullptr;
};

}  // namespace vellumtrim
