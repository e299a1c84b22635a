/*
 * Draws and navigates a single-column list in which a row's position follows from its number
 * alone. The vertical scroll bar's value is the number of the top row, and multiplying or dividing
 * by the one cached row height turns rows into pixels and back for hit tests, painting, selection
 * and scrolling. The scroll range depends on both the row count and the row height, so
 * updateGeometries runs again when rows are inserted or the font or style changes. Products of
 * rows and pixels are computed in 64 bits and then limited to int, because a long list can be
 * taller than int can express.
 */
#include "ui/list/line_list_view.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "ui/list/line_list_model.h"

namespace vellumtrim {

TLineListView::TLineListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrap(false);
}

int TLineListView::RowCount() const {
  return model() == nullptr ? 0 : model()->rowCount(rootIndex());
}

int TLineListView::RowHeight() const {
  // Zero means not measured yet; changeEvent puts it back to zero when the font or style changes.
  if (m_rowHeight <= 0) {
    // What the delegate asks for a row of one line of text: measured once, not per row.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The style counts the height of the text only when the option says that it has some.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xy");
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // At least 1, because other methods divide by this height.
    m_rowHeight = std::max({1, size.height(), fontMetrics().height()});
  }
  return m_rowHeight;
}

// The scroll bar counts rows, not pixels; updateGeometries sets its range to match.
int TLineListView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

// Rounds down: a viewport of 105 pixels with rows of 20 gives 5, and the sixth row, partly
// visible, is not counted.
int TLineListView::RowsPerPage() const { return std::max(1, viewport()->height() / RowHeight()); }

// Negative for rows above the viewport. The limit of half the int range leaves room to add a row
// height or a width without overflow.
int TLineListView::RowTop(int row) const {
  const long long top = static_cast<long long>(row - FirstVisibleRow()) * RowHeight();
  return static_cast<int>(std::clamp<long long>(top, INT_MIN / 2, INT_MAX / 2));
}

// The row at a viewport y, or -1 above the viewport or below the last row. With row 100 at the top
// and rows of 20 pixels, y = 45 gives row 102.
int TLineListView::RowAt(int y) const {
  if (y < 0) return -1;
  const long long row = FirstVisibleRow() + static_cast<long long>(y / RowHeight());
  return row < RowCount() ? static_cast<int>(row) : -1;
}

QModelIndex TLineListView::indexAt(const QPoint& point) const {
  if (point.x() < 0 || point.x() >= viewport()->width()) return QModelIndex();
  const int row = RowAt(point.y());
  // A row that is not negative implies a model, since RowCount is 0 without one.
  return row < 0 ? QModelIndex() : model()->index(row, modelColumn(), rootIndex());
}

// Rows off screen get a rectangle too, lying above or below the viewport; an index of another
// model, parent or column gets an empty one.
QRect TLineListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
      index.column() != modelColumn()) {
    return QRect();
  }
  return QRect(0, RowTop(index.row()), viewport()->width(), RowHeight());
}

void TLineListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model()) return;
  const int row = index.row();
  const int first = FirstVisibleRow();
  const int page = RowsPerPage();
  int target = first;
  switch (hint) {
    case PositionAtTop:
      target = row;
      break;
    case PositionAtBottom:
      target = row - page + 1;
      break;
    case PositionAtCenter:
      target = row - page / 2;
      break;
    case EnsureVisible:
      if (row < first) target = row;
      // A row that is only partly visible at the bottom counts as hidden. With first = 10 and page
      // = 5, row 15 gives target 11, so that rows 11 to 15 show.
      if (row >= first + page) target = row - page + 1;
      break;
  }
  // The target may be negative or past the end here; the scroll bar holds it within its range.
  verticalScrollBar()->setValue(target);
}

// The base class asks the model to match every row, with the text of each, on this thread:
// seconds a key in a list of ten million lines.
void TLineListView::keyboardSearch(const QString& search) {
  const auto* lines = qobject_cast<const TLineListModel*>(model());
  const int count = RowCount();
  if (lines == nullptr || count == 0) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kTypedSearchMs);
  const QModelIndex current = currentIndex();
  bool skipCurrent = false;
  // A pause longer than the input interval starts a new word, searched from the row after the
  // current one. A word being continued is searched from the current row itself, so going from "a"
  // to "ab" stays there if that line still matches.
  if (search.isEmpty() || !m_sinceTyped.isValid() ||
      m_sinceTyped.elapsed() > QApplication::keyboardInputInterval()) {
    m_typed = search;
    skipCurrent = current.isValid();
  } else {
    m_typed += search;
  }
  m_sinceTyped.start();
  // The same letter again and again steps through the lines that begin with it.
  const bool sameKey = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
  if (sameKey) skipCurrent = true;
  int from = current.isValid() ? current.row() : 0;
  if (skipCurrent) from = from + 1 < count ? from + 1 : 0;
  const std::optional<int> found =
      lines->FindRowBeginningWith(sameKey ? m_typed.right(1) : m_typed, from, deadline);
  // When nothing is found in time, the current row stays, but the typed text is kept and the next
  // key adds to it.
  if (found) setCurrentIndex(model()->index(*found, modelColumn(), rootIndex()));
}

// Nothing to lay out: rows are placed by arithmetic. QListView's would lay out every row.
void TLineListView::doItemsLayout() { QAbstractItemView::doItemsLayout(); }

QModelIndex TLineListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return QModelIndex();
  const QModelIndex current = currentIndex();
  // With no current row, -1 makes MoveDown land on row 0, and the clamp below brings MovePageUp
  // there as well.
  const int row = current.isValid() ? current.row() : -1;
  long long target = row;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      target = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
    case MoveNext:
      target = row + 1;
      break;
    case MovePageUp:
      target = static_cast<long long>(row) - RowsPerPage();
      break;
    case MovePageDown:
      target = static_cast<long long>(std::max(row, 0)) + RowsPerPage();
      break;
    case MoveHome:
      target = 0;
      break;
    case MoveEnd:
      target = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      target = std::max(row, 0);
      break;
  }
  const int clamped = static_cast<int>(std::clamp<long long>(target, 0, count - 1));
  return model()->index(clamped, modelColumn(), rootIndex());
}

int TLineListView::horizontalOffset() const { return 0; }

int TLineListView::verticalOffset() const {
  const long long offset = static_cast<long long>(FirstVisibleRow()) * RowHeight();
  return static_cast<int>(std::min<long long>(offset, INT_MAX));
}

bool TLineListView::isIndexHidden(const QModelIndex&) const { return false; }

void TLineListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  // An empty list must leave here: the clamp below needs lastRow to be at least 0.
  if (selectionModel() == nullptr || RowCount() == 0) return;
  const QRect normal = rect.normalized();
  const int lastRow = RowCount() - 1;
  const auto rowOf = [&](int y) {
    // Rounds towards minus infinity, since a drag can go above the viewport. With row 10 at the
    // top and rows of 20 pixels, y = -5 gives row 9, where integer division would give 10.
    const long long row = FirstVisibleRow() +
                          static_cast<long long>(std::floor(static_cast<double>(y) / RowHeight()));
    return static_cast<int>(std::clamp<long long>(row, 0, lastRow));
  };
  const int top = rowOf(normal.top());
  const int bottom = rowOf(normal.bottom());
  const QModelIndex from = model()->index(top, modelColumn(), rootIndex());
  const QModelIndex to = model()->index(bottom, modelColumn(), rootIndex());
  selectionModel()->select(QItemSelection(from, to), command);
}

QRegion TLineListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int first = FirstVisibleRow();
  // One row past the full page, to take in a partly visible row at the bottom.
  const int last = first + RowsPerPage();
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex() || range.left() > modelColumn() ||
        range.right() < modelColumn()) {
      continue;
    }
    const int top = std::max(range.top(), first);
    const int bottom = std::min(range.bottom(), last);
    if (top > bottom) continue;
    region += QRect(0, RowTop(top), viewport()->width(), (bottom - top + 1) * RowHeight());
  }
  return region;
}

// The scroll range comes from the row count; QListView's comes from its layout of the rows.
void TLineListView::updateGeometries() {
  QScrollBar* bar = verticalScrollBar();
  const int page = RowsPerPage();
  // The largest value puts the last row at the bottom of a full page: 100 rows with 5 to a page
  // give 95, showing rows 95 to 99.
  bar->setRange(0, std::max(0, RowCount() - page));
  bar->setPageStep(page);
  bar->setSingleStep(1);
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

// The deltas are in rows, as the scroll bar's values are, so the viewport is repainted whole
// instead of being shifted by them.
void TLineListView::scrollContentsBy(int, int) { viewport()->update(); }

// The rows keep their height whatever their text, so a change only repaints, and only the
// rows on screen: the base class visits every row of the range it is given.
void TLineListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
  if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.row() == bottomRight.row()) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  const int first = std::max(topLeft.row(), FirstVisibleRow());
  const int last = std::min({bottomRight.row(), FirstVisibleRow() + RowsPerPage(), RowCount() - 1});
  // Rows off screen need nothing now: painting reads them from the model when they scroll into
  // view.
  if (first > last) return;
  QAbstractItemView::dataChanged(model()->index(first, topLeft.column(), topLeft.parent()),
                                 model()->index(last, bottomRight.column(), bottomRight.parent()),
                                 roles);
}

// QListView lays out the new rows and those after them; here they only need painting.
void TLineListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  viewport()->update();
}

void TLineListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  // The repaint is only queued here, so it takes place after the model has finished the removal.
  viewport()->update();
}

void TLineListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int count = RowCount();
  if (count == 0) return;
  const int height = RowHeight();
  const QRect area = event->rect();
  // Only rows touching the exposed area are drawn. With row 100 at the top and rows of 20 pixels,
  // an area from y = 30 to 70 gives rows 101 to 103.
  const long long first =
      FirstVisibleRow() + static_cast<long long>(std::max(area.top(), 0) / height);
  const long long last = std::min<long long>(
      count - 1, FirstVisibleRow() + static_cast<long long>(area.bottom() / height));

  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex current = currentIndex();
  const bool focused = hasFocus() || viewport()->hasFocus();
  const QPalette::ColorGroup group =
      isEnabled() ? (isActiveWindow() ? QPalette::Active : QPalette::Inactive) : QPalette::Disabled;
  option.palette.setCurrentColorGroup(group);
  for (long long row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(static_cast<int>(row), modelColumn(), rootIndex());
    QStyleOptionViewItem rowOption = option;
    rowOption.rect = visualRect(index);
    // Selection and focus are decided for each row, so neither may carry over from the shared
    // option.
    rowOption.state = option.state & ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
      rowOption.state |= QStyle::State_Selected;
    }
    if (focused && index == current) rowOption.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, rowOption, index);
  }
}

// QListView lays out every row again at a resize; the rows here keep their places.
void TLineListView::resizeEvent(QResizeEvent* event) { QAbstractItemView::resizeEvent(event); }

void TLineListView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Must come before updateGeometries, which measures the height anew through RowsPerPage.
    m_rowHeight = 0;
    updateGeometries();
  }
  QListView::changeEvent(event);
}

}  // namespace vellumtrim
