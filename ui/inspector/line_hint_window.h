#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string_view>

class QPainter;

#include "ui/inspector/hint_layout.h"

namespace vellumtrim {

// What showing the inspector reads from the platform, at the moment it shows.
class THintPlatform {
 public:
  virtual ~THintPlatform() = default;
  // The pointer's position in screen pixels.
  virtual QPoint PointerPosition() const = 0;
  // The width of the primary screen in pixels.
  virtual int PrimaryScreenWidth() const = 0;
  // The area of all screens together.
  virtual QRect VirtualDesktop() const = 0;
};

// The platform as the running application sees it.
const THintPlatform& SystemHintPlatform();

// The inspector's font: the tooltip font with the family "Courier New" (a fixed-pitch
// substitute where it is missing) at 10 points.
QFont LineHintFont();

// Rows measured with a font's metrics.
class TFontMeasure final : public TTextMeasure {
 public:
  explicit TFontMeasure(const QFont& font) : m_metrics(font), m_exactMetrics(font) {}
  int RowWidth(const QString& row) const override { return m_metrics.horizontalAdvance(row); }
  double CharAdvance(QChar c) const override { return m_exactMetrics.horizontalAdvance(c); }
  int RowHeight() const override { return m_metrics.height(); }

 private:
  QFontMetrics m_metrics;
  QFontMetricsF m_exactMetrics;
};

// How the window sets the characters of its rows: as the font sets them, which for
// Windows-1251 text in a fixed-pitch font is one column a character; or one character (code
// point) a column whatever the font gives it, for UTF-8 text, where a character may come from
// another font, be twice as wide (a CJK letter, an emoji) or combine with the one before. A
// glyph wider than its column is narrowed to fit it.
enum class THintColumns { AsTheFontSetsThem, OnePerCharacter };

// A tooltip-like window: frameless apart from a one-pixel raised edge, in the tooltip
// colours, above all other windows, never active or focused, and transparent to the mouse.
// It draws its text (rows as HintRows makes them) 2 pixels inside the edge, wrapped at
// word boundaries within its client area, "&" as itself.
class THintWindow final : public QWidget {
  Q_OBJECT

 public:
  // A hidden window owned by owner, which destroys it with itself at the latest.
  explicit THintWindow(QWidget* owner);

  // Shows text with the window's outer rectangle at rect, without activating it.
  void ActivateHint(const QRect& rect, const QString& text,
                    THintColumns columns = THintColumns::AsTheFontSetsThem);

  const QString& Text() const noexcept { return m_text; }
  THintColumns Columns() const noexcept { return m_columns; }
  // The text wrapped within the window, row by row as it is drawn; set one character a
  // column, each row's characters go into its columns as CharacterColumns (hint_layout.h)
  // splits them.
  const QStringList& Rows();
  // The width of a column when one character takes one, in pixels.
  double ColumnWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where the text goes: 2 pixels inside the edge, to the client area's right and bottom.
  QRect TextRect() const;
  void DrawColumns(QPainter& painter, const QString& row, QPointF start, int exposedLeft,
                   int exposedRight);

  QString m_text;
  THintColumns m_columns = THintColumns::AsTheFontSetsThem;
  QStringList m_rows;  // wrapped within TextRect(), again after a change of text or size
  bool m_rowsWrapped = false;
};

// Opens the inspector window for list with the whole text (Windows-1251 bytes; a "|", which
// would end a tooltip's text, is shown like any other character), measured within the
// primary screen's width and placed by LineHintRect at the pointer's present position.
// Returns the window, owned by list.
THintWindow* ShowLineHint(QWidget* list, std::string_view text,
                          const THintPlatform& platform = SystemHintPlatform());
// The same for a text already decoded, its characters set as `columns` says.
THintWindow* ShowLineHint(QWidget* list, const QString& text, THintColumns columns,
                          const THintPlatform& platform = SystemHintPlatform());

// Removes the window from the screen, destroys it and sets window to nullptr; nothing
// happens when window is nullptr already.
void HideLineHint(THintWindow*& window);

}  // namespace vellumtrim
