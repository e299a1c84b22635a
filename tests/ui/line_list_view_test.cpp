/*
 * Checks a list view whose rows share one height and whose scroll bar counts rows, not pixels. The
 * fixture shows the view over a model that counts visits to its rows; the tests scroll, press
 * keys, click and paint, and work out the expected rows from RowHeight and RowsPerPage. The last
 * test uses the counter to show that the work depends on the rows on screen and not on the length
 * of the list.
 */
#include "ui/list/line_list_view.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QScrollBar>
#include <QTest>

#include "support/gui_test_support.h"

using namespace vellumtrim;

namespace {

// Rows that say their number, counting how often a row is visited (its index made or its
// text asked for).
class TCountingModel final : public QAbstractListModel {
 public:
  explicit TCountingModel(int rows) : m_rows(rows) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : m_rows;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    ++rowsVisited;
    return QString::number(index.row());
  }
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override {
    ++rowsVisited;
    return QAbstractListModel::index(row, column, parent);
  }
  void Resize(int rows) {
    // The count changes between begin and end, so a view that reacts to the end of the reset reads
    // the new number.
    beginResetModel();
    m_rows = rows;
    endResetModel();
  }
  // Mutable because index and data are const in Qt's interface and still have to count.
  mutable long long rowsVisited = 0;

 private:
  int m_rows;
};

class RowViewTest : public testing::Test {
 protected:
  explicit RowViewTest(int rows = 1000) : model(rows) {
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    // Handles the pending show and resize events before a test reads the viewport's size.
    QCoreApplication::processEvents();
  }
  QModelIndex Row(int row) { return model.index(row); }

  TCountingModel model;
  TLineListView view;
};

TEST_F(RowViewTest, RowsStackAtOneHeightFromTheFirstShown) {
  const int height = view.RowHeight();
  ASSERT_GT(height, 0);
  EXPECT_EQ(view.visualRect(Row(0)), QRect(0, 0, view.viewport()->width(), height));
  EXPECT_EQ(view.visualRect(Row(3)).top(), 3 * height);
  EXPECT_EQ(view.indexAt(QPoint(5, 3 * height + height / 2)), Row(3));
  EXPECT_FALSE(view.indexAt(QPoint(-1, 2)).isValid());
  EXPECT_FALSE(view.indexAt(QPoint(view.viewport()->width(), 2)).isValid());
  view.verticalScrollBar()->setValue(500);
  EXPECT_EQ(view.FirstVisibleRow(), 500);
  EXPECT_EQ(view.indexAt(QPoint(5, 1)), Row(500));
  // Rows above the view keep rectangles with negative coordinates; the nearest one ends just above
  // pixel 0.
  EXPECT_EQ(view.visualRect(Row(499)).bottom(), -1);
}

TEST_F(RowViewTest, ScrollsByWholeRowsUpToTheLastFullPage) {
  const int page = view.RowsPerPage();
  EXPECT_EQ(page, view.viewport()->height() / view.RowHeight());
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 1000 - page);
  EXPECT_EQ(view.verticalScrollBar()->pageStep(), page);
  // Scrolling down brings the row to the bottom of the page and no further: with a page of 10, row
  // 700 is the last of 691 to 700. Scrolling up puts it at the top, and a row already in view
  // moves nothing.
  view.scrollTo(Row(700));
  EXPECT_EQ(view.FirstVisibleRow(), 700 - page + 1);
  view.scrollTo(Row(10));
  EXPECT_EQ(view.FirstVisibleRow(), 10);
  view.scrollTo(Row(12));
  EXPECT_EQ(view.FirstVisibleRow(), 10);
  view.scrollTo(Row(400), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(view.FirstVisibleRow(), 400);
}

TEST_F(RowViewTest, ShortListHasNothingToScroll) {
  model.Resize(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(view.indexAt(QPoint(5, 3 * view.RowHeight() + 1)).isValid());
}

TEST_F(RowViewTest, KeysMoveTheSelectedRow) {
  view.setFocus();
  view.setCurrentIndex(Row(0));
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.currentIndex(), Row(1));
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(view.currentIndex(), Row(1 + view.RowsPerPage()));
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(view.currentIndex(), Row(999));
  EXPECT_EQ(view.FirstVisibleRow(), 1000 - view.RowsPerPage());
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.currentIndex(), Row(0));
  EXPECT_EQ(view.FirstVisibleRow(), 0);
  QTest::keyClick(&view, Qt::Key_Up);
  EXPECT_EQ(view.currentIndex(), Row(0));
}

TEST_F(RowViewTest, ClickSelectsTheRowUnderThePointer) {
  view.verticalScrollBar()->setValue(20);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, 2 * view.RowHeight() + 1));
  EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{Row(22)});
}

TEST_F(RowViewTest, SelectedRowIsPaintedAsSelected) {
  view.setCurrentIndex(Row(1));
  const QImage image = view.viewport()->grab().toImage();
  const QRect selected = view.visualRect(Row(1));
  const QRect other = view.visualRect(Row(4));
  // Taken near the right edge to compare backgrounds and not the digits of a short row number.
  const QPoint inSelected(selected.right() - 3, selected.center().y());
  const QPoint inOther(other.right() - 3, other.center().y());
  EXPECT_NE(image.pixelColor(inSelected), image.pixelColor(inOther));
}

// Ten million rows: a reset, a scroll and a paint ask only for the rows on screen.
class HugeRowViewTest : public RowViewTest {
 protected:
  HugeRowViewTest() : RowViewTest(10'000'000) {}
};

TEST_F(HugeRowViewTest, TouchesOnlyTheRowsOnScreen) {
  // Twenty visits for each row of a full page and two more, for all the steps below together: with
  // a page of 10 that is 20 * 12 = 240.
  const long long budget = 20LL * (view.RowsPerPage() + 2);
  // Showing the view in the fixture may already have visited rows, so the count starts again here.
  model.rowsVisited = 0;
  model.Resize(10'000'001);
  QCoreApplication::processEvents();
  view.viewport()->grab();
  view.scrollToBottom();
  view.viewport()->grab();
  // The change spans the whole list, so a view that walked the range would far exceed the budget.
  // The two index calls made here count as visits too.
  emit model.dataChanged(model.index(0), model.index(10'000'000));
  QCoreApplication::processEvents();
  view.viewport()->grab();
  // Checked before the index call below, which would add to the count.
  EXPECT_LE(model.rowsVisited, budget);
  EXPECT_EQ(view.FirstVisibleRow(), 10'000'001 - view.RowsPerPage());
  EXPECT_EQ(view.indexAt(QPoint(1, (view.RowsPerPage() - 1) * view.RowHeight() + 1)),
            model.index(10'000'000));
}

}  // namespace
