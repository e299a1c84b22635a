#pragma once

#include <QElapsedTimer>
#include <QListView>

namespace vellumtrim {

// A list view whose rows are all one line of text high, placed by arithmetic: the view never
// lays out, measures or visits a row it does not show, so a model of ten million rows costs
// no more to reset, change, scroll or paint than one of ten. Single column, no horizontal
// scrolling (a long row is cut at the right edge), scrolled a whole row at a time.
//
// It is a QListView so that the window and its tests can treat it as one, but it bypasses
// QListView wherever QListView would lay out rows: each of those overrides calls
// QAbstractItemView's version directly. QListView's layout visits every row of the model,
// and stalled the window for seconds at each reset of ten million rows.
class TLineListView final : public QListView {
  Q_OBJECT

 public:
  explicit TLineListView(QWidget* parent = nullptr);

  QModelIndex indexAt(const QPoint& point) const override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void doItemsLayout() override;
  // Typing jumps to the next line that begins with what was typed, as QAbstractItemView's
  // search does, but searched in a TLineListModel's lines themselves and given up after
  // kTypedSearchMs, leaving the selection, rather than holding the window up; with any other
  // model typing finds nothing.
  void keyboardSearch(const QString& search) override;

  static constexpr int kTypedSearchMs = 40;

  // Pixels per row, the same for every row.
  int RowHeight() const;
  // The first row shown at the top.
  int FirstVisibleRow() const;
  // Rows that fit wholly in the viewport (at least one).
  int RowsPerPage() const;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int RowCount() const;
  // The viewport's y of a row's top edge, held within the range of int.
  int RowTop(int row) const;
  int RowAt(int y) const;

  mutable int m_rowHeight = 0;
  QString m_typed;             // what was typed in the last keyboard input interval
  QElapsedTimer m_sinceTyped;  // measured on first use, again after a font or style change
};

}  // namespace vellumtrim
