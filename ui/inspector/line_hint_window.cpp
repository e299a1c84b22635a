/*
 * Opens, paints and closes the tooltip-like window that shows a whole line of text. ShowLineHint
 * creates the window, measures the text in the window's own font, lets LineHintRect place the
 * result and passes both to ActivateHint; paintEvent then draws what Rows returns. The wrapped
 * rows are kept between paints, and m_rowsWrapped is cleared when the text, the column mode or the
 * size changes. HideLineHint ends the window's life.
 */
#include "ui/inspector/line_hint_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "text/windows_1251.h"

namespace vellumtrim {
namespace {

constexpr int kFrameWidth = 1;
constexpr int kTextMargin = 2;

class TSystemHintPlatform final : public THintPlatform {
 public:
  QPoint PointerPosition() const override { return QCursor::pos(); }
  int PrimaryScreenWidth() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the width is 0, at which WrapRows still keeps the text, breaking it after
    // each word.
    return screen ? screen->geometry().width() : 0;
  }
  QRect VirtualDesktop() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
  }
};

}  // namespace

const THintPlatform& SystemHintPlatform() {
  // Built on the first call and kept until the program ends, so the reference stays valid as a
  // default argument.
  static const TSystemHintPlatform platform;
  return platform;
}

QFont LineHintFont() {
  QFont font = QToolTip::font();
  font.setFamily(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(10);
  return font;
}

THintWindow::THintWindow(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setPalette(QToolTip::palette());
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setAutoFillBackground(true);
  setFont(LineHintFont());
}

void THintWindow::ActivateHint(const QRect& rect, const QString& text, THintColumns columns) {
  m_text = text;
  m_columns = columns;
  // setGeometry brings a resizeEvent only when the size changes, so the flag is cleared here as
  // well; otherwise a new text in a window of the same size would be drawn from the old rows.
  m_rowsWrapped = false;
  setGeometry(rect);
  show();
  // show() does nothing for a window already on screen, so the repaint for a new text is requested
  // explicitly.
  update();
}

QRect THintWindow::TextRect() const {
  const QRect client = rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  // Only the left and top margins are taken off. For text measured 100 pixels wide LineHintRect
  // makes the window 106 wide; the frame takes 2 and the left margin 2, so 102 remain and the
  // widest row keeps 2 pixels to spare.
  return client.adjusted(kTextMargin, kTextMargin, 0, 0);
}

double THintWindow::ColumnWidth() const {
  // A fixed-pitch font gives its digits, and so the ruler's columns, this width.
  return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
}

const QStringList& THintWindow::Rows() {
  if (!m_rowsWrapped) {
    const int width = TextRect().width();
    // The measure has to be the kind ShowLineHint sized the window with; with another, rows could
    // break in other places and run past the bottom edge.
    m_rows = m_columns == THintColumns::AsTheFontSetsThem
                 ? WrapRows(HintRows(m_text), width, TFontMeasure(font()))
                 : WrapRows(HintRows(m_text), width,
                            TColumnMeasure(ColumnWidth(), fontMetrics().height()));
    m_rowsWrapped = true;
  }
  return m_rows;
}

void THintWindow::DrawColumns(QPainter& painter, const QString& row, QPointF start, int exposedLeft,
                              int exposedRight) {
  const double column = ColumnWidth();
  // The column width is a divisor below, so a font that reports none draws nothing.
  if (column <= 0) return;
  const QFontMetricsF metrics(font());
  const QStringList characters = CharacterColumns(row);
  // A row of a long line runs far past the screen: only its exposed columns are drawn.
  const auto first =
      static_cast<qsizetype>(std::max(0.0, std::floor((exposedLeft - start.x()) / column) - 1));
  // With a column of 8, start.x() at 3 and exposedLeft at 100, first is floor(97 / 8) - 1 = 11,
  // one column before the exposed edge, so a glyph reaching slightly past its column is redrawn
  // too.
  for (qsizetype i = first; i < characters.size(); ++i) {
    const double left = start.x() + static_cast<double>(i) * column;
    if (left > exposedRight) break;
    const double width = metrics.horizontalAdvance(characters[i]);
    // Up to one per cent over the column a glyph is drawn unscaled, which absorbs small
    // differences in the metrics. Past this test width is larger than column, so the division
    // below cannot be by 0; a glyph 16 wide in a column of 8 is scaled by 0.5.
    if (width <= column * 1.01) {
      painter.drawText(QPointF(left, start.y()), characters[i]);
      continue;
    }
    painter.save();
    // The origin moves to the glyph's start before scaling, or the scale would shift its position
    // along the row as well.
    painter.translate(left, start.y());
    painter.scale(column / width, 1);
    painter.drawText(QPointF(0, 0), characters[i]);
    painter.restore();
  }
}

void THintWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_rowsWrapped = false;
}

void THintWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPalette& colours = palette();
  const QRect outer = rect();
  // A raised edge: light above and left, dark below and right.
  painter.setPen(colours.color(QPalette::Light));
  painter.drawLine(outer.topLeft(), outer.topRight());
  painter.drawLine(outer.topLeft(), outer.bottomLeft());
  painter.setPen(colours.color(QPalette::Shadow));
  painter.drawLine(outer.bottomLeft(), outer.bottomRight());
  painter.drawLine(outer.topRight(), outer.bottomRight());

  const QRect text = TextRect();
  const QFontMetrics& metrics = fontMetrics();
  const int rowHeight = metrics.height();
  // A window of a long line reaches far past the screen; only the exposed rows are drawn.
  const int exposedTop = event->rect().top();
  const int exposedBottom = event->rect().bottom();
  // With text.top() at 3, rows 16 high and exposedTop at 100, the first row is 97 / 16 = 6, which
  // covers 99 to 114. An exposed area starting above the text gives 0.
  const qsizetype first = std::max(0, (exposedTop - text.top()) / rowHeight);
  painter.setPen(colours.color(QPalette::ToolTipText));
  const QStringList& rows = Rows();
  for (qsizetype i = first; i < rows.size(); ++i) {
    const int top = text.top() + static_cast<int>(i) * rowHeight;
    if (top > exposedBottom) break;
    // A plain drawText takes "&" literally and expands nothing.
    if (m_columns == THintColumns::AsTheFontSetsThem) {
      // drawText at a point takes the baseline, hence the ascent added to the row's top.
      painter.drawText(QPoint(text.left(), top + metrics.ascent()), rows[i]);
    } else {
      DrawColumns(painter, rows[i], QPointF(text.left(), top + metrics.ascent()),
                  event->rect().left(), event->rect().right());
    }
  }
}

THintWindow* ShowLineHint(QWidget* list, std::string_view lineText, const THintPlatform& platform) {
  return ShowLineHint(list, DecodeWindows1251(lineText), THintColumns::AsTheFontSetsThem, platform);
}

THintWindow* ShowLineHint(QWidget* list, const QString& text, THintColumns columns,
                          const THintPlatform& platform) {
  // Created before measuring, because the font and column width come from it; it stays hidden
  // until ActivateHint.
  auto* window = new THintWindow(list);
  const QPoint pointer = platform.PointerPosition();
  const int width = platform.PrimaryScreenWidth();
  const QSize measured =
      columns == THintColumns::AsTheFontSetsThem
          ? MeasureHintText(text, width, TFontMeasure(window->font()))
          : MeasureHintText(text, width,
                            TColumnMeasure(window->ColumnWidth(), window->fontMetrics().height()));
  window->ActivateHint(LineHintRect(pointer, measured, platform.VirtualDesktop()), text, columns);
  return window;
}

void HideLineHint(THintWindow*& window) {
  if (!window) return;
  window->hide();
  // Destroyed at once rather than through the event loop, so this must not be called from inside
  // one of the window's own event handlers.
  delete window;
  window = nullptr;
}

}  // namespace vellumtrim
