#include "ui/inspector/hint_layout.h"

#include <algorithm>
#include <vector>

namespace vellumtrim {
namespace {

constexpr QChar kLineFeed = u'\n';
constexpr QChar kCarriageReturn = u'\r';
constexpr QChar kBlank = u' ';
constexpr QChar kControlStandIn = QChar(0x25A1);  // WHITE SQUARE, in the fixed-pitch fonts

constexpr int kPointerGap = 20;
// One pixel of frame and two of margin on each side of the text.
constexpr int kFrameAndMargin = 6;

QChar Visible(QChar c) {
  const char16_t code = c.unicode();
  if (code == u'\t') return kBlank;
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return kControlStandIn;
  return c;
}

// Index of the first character after the row break that starts at i.
qsizetype SkipRowBreak(const QString& text, qsizetype i) {
  const QChar first = text[i];
  if (i + 1 < text.size()) {
    const QChar second = text[i + 1];
    if ((first == kLineFeed && second == kCarriageReturn) ||
        (first == kCarriageReturn && second == kLineFeed)) {
      return i + 2;
    }
  }
  return i + 1;
}

// Whether a row may break at i: a blank that follows a character other than a blank.
bool IsBreak(const QString& row, qsizetype i) { return row[i] == kBlank && row[i - 1] != kBlank; }

}  // namespace

QStringList HintRows(const QString& text) {
  QStringList rows;
  QString row;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (c == kLineFeed || c == kCarriageReturn) {
      rows.append(row);
      row.clear();
      i = SkipRowBreak(text, i);
    } else {
      row.append(Visible(c));
      ++i;
    }
  }
  if (!row.isEmpty()) rows.append(row);
  return rows;
}

QStringList WrapRows(const QStringList& rows, int width, const TTextMeasure& measure) {
  QStringList wrapped;
  for (const QString& row : rows) {
    const qsizetype size = row.size();
    qsizetype start = 0;
    do {
      // The ends of the words from start on, and the row's end, in order: the last one that
      // fits by the sum of advances ends the piece, or the first one when none fits.
      std::vector<qsizetype> ends;
      double advance = 0;
      for (qsizetype i = start; i < size; ++i) {
        if (i > start && IsBreak(row, i)) {
          if (!ends.empty() && qRound(advance) > width) break;
          ends.push_back(i);
        }
        advance += measure.CharAdvance(row[i]);
      }
      // After a break the sum is past the width already; otherwise it is the whole rest's.
      if (ends.empty() || qRound(advance) <= width) ends.push_back(size);
      // The sum may be a pixel off the real width; the real width decides.
      qsizetype end = ends.back();
      while (ends.size() > 1 && measure.RowWidth(row.mid(start, end - start)) > width) {
        ends.pop_back();
        end = ends.back();
      }
      wrapped.append(row.mid(start, end - start));
      start = end;
      while (start < size && row[start] == kBlank) ++start;
    } while (start < size);
  }
  return wrapped;
}

QSize MeasureHintText(const QString& text, int width, const TTextMeasure& measure) {
  const QStringList rows = WrapRows(HintRows(text), width, measure);
  int widest = 0;
  for (const QString& row : rows) widest = std::max(widest, measure.RowWidth(row));
  return QSize(widest, static_cast<int>(rows.size()) * measure.RowHeight());
}

QRect LineHintRect(QPoint pointer, QSize measured, const QRect& desktop) {
  const int width = measured.width() + kFrameAndMargin;
  const int height = measured.height() + kFrameAndMargin;
  int left = pointer.x();
  int top = pointer.y() + kPointerGap;
  if (top + height > desktop.height()) top = desktop.height() - height;
  if (left + width > desktop.width()) left = desktop.width() - width;
  if (left < desktop.left()) left = desktop.left();
  return QRect(left, top, width, height);
}

int TColumnMeasure::RowWidth(const QString& row) const {
  double width = 0;
  for (const QChar c : row) width += CharAdvance(c);
  return qRound(width);
}

QStringList CharacterColumns(const QString& row) {
  QStringList columns;
  columns.reserve(row.size());
  for (qsizetype i = 0; i < row.size(); ++i) {
    const bool pair = i + 1 < row.size() && row[i].isHighSurrogate() && row[i + 1].isLowSurrogate();
    columns.append(row.mid(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return columns;
}

std::string_view FirstHintPart(std::string_view hint) { return hint.substr(0, hint.find('|')); }

}  // namespace vellumtrim
