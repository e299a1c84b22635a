#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string_view>

namespace vellumtrim {

// A tooltip text up to, not including, its first "|"; the whole text without one.
std::string_view FirstHintPart(std::string_view hint);

// Measures rows of text in the font a hint window draws with.
class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  // Width in pixels of one row (no row breaks in it).
  virtual int RowWidth(const QString& row) const = 0;
  // Advance of one character in pixels, possibly fractional: a row's width is close to the
  // rounded sum of its characters' advances, which is what wrapping a long row goes by
  // before it measures the piece it chose.
  virtual double CharAdvance(QChar c) const = 0;
  // Height in pixels of every row.
  virtual int RowHeight() const = 0;
};

// Rows set one character (code point) a column, each column `columnWidth` pixels wide.
class TColumnMeasure final : public TTextMeasure {
 public:
  TColumnMeasure(double columnWidth, int rowHeight)
      : m_columnWidth(columnWidth), m_rowHeight(rowHeight) {}
  int RowWidth(const QString& row) const override;
  // The second half of a surrogate pair takes no room: the pair is one character.
  double CharAdvance(QChar c) const override { return c.isLowSurrogate() ? 0 : m_columnWidth; }
  int RowHeight() const override { return m_rowHeight; }

 private:
  double m_columnWidth;
  int m_rowHeight;
};

// The characters of a row one by one, as they are set one a column: every code point on its
// own, a character beyond U+FFFF (a surrogate pair) whole, a lone half on its own.
QStringList CharacterColumns(const QString& row);

// The rows of a hint text. LF CR ends a row, as do CR LF, a lone LF and a lone CR; a break
// at the very end starts no further row, and the empty text has no rows. Each other control
// character becomes one visible column (a tab a blank, the rest a small square), so that
// every byte of a line keeps its own column.
QStringList HintRows(const QString& text);

// The rows as drawn within width pixels: a row that is wider is broken after its last word
// that still fits, and the blanks at the break are dropped. A row's first word always stays,
// however wide, so a single word wider than width makes a row wider than width. Leading
// blanks and blanks at the very end of a row are kept.
QStringList WrapRows(const QStringList& rows, int width, const TTextMeasure& measure);

// The size the rows of text take when wrapped within width: the widest wrapped row and the
// height of all wrapped rows together (0 x 0 for the empty text).
QSize MeasureHintText(const QString& text, int width, const TTextMeasure& measure);

// The inspector window's outer rectangle for text of the measured size: 6 pixels wider and
// 6 higher than the text, its left edge at the pointer and its top 20 pixels below it, then
// held within the desktop: moved up when it passes the desktop's height, moved left when it
// passes the desktop's width, and then moved right to the desktop's left edge if it starts
// left of it (so a window wider than the desktop starts at that edge and runs past the other).
QRect LineHintRect(QPoint pointer, QSize measured, const QRect& desktop);

}  // namespace vellumtrim
