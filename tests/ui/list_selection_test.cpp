#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;
constexpr int kNone = -1;

// The window on screen with six lines, as the user sees it.
class ListSelectionTest : public testing::Test {
 public:
  ListSelectionTest() {
    WriteBytes(folder.Path("other.txt"), "other\r\nfile\r\n");
    SetLines(ShownList(form), {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"});
    form.show();
  }

  void Click(const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QLineEdit* Field(const char* name) { return form.findChild<QLineEdit*>(QLatin1String(name)); }

  // Selects a row as a click would, or clears the selection.
  void Select(int row) {
    QListView* list = form.ListBox1();
    if (row == kNone) {
      list->selectionModel()->clear();
    } else {
      list->setCurrentIndex(list->model()->index(row, 0));
    }
    ASSERT_EQ(SelectedRow(), row);
  }
  // The selected row, or kNone; the current row goes with it.
  int SelectedRow() {
    const QModelIndexList rows = form.ListBox1()->selectionModel()->selectedRows();
    if (rows.isEmpty()) return kNone;
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(form.ListBox1()->currentIndex().row(), rows.first().row()) << "current row";
    return rows.first().row();
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

// An action of the panel, and for the actions that delete lines, where the lines that stay
// go (the row before, the row after); a rewrite keeps every line on its row.
struct TActionCase {
  const char* name;
  std::function<void(ListSelectionTest&)> act;
  std::optional<std::map<int, int>> kept;
  bool changes = true;
};

class SelectionAfterActionTest : public ListSelectionTest,
                                 public testing::WithParamInterface<std::tuple<TActionCase, int>> {
};

// The selected line stays selected (on its new row after a deletion; none when it went), and
// undo and redo bring back the selection of the lines they bring back.
TEST_P(SelectionAfterActionTest, TheSelectedLineStaysSelected) {
  const auto& [action, selected] = GetParam();
  const int expected =
      !action.kept || selected == kNone
          ? selected
          : (action.kept->count(selected) != 0 ? action.kept->at(selected) : kNone);
  const TStrings before = Lines(form.Lines());
  Select(selected);
  action.act(*this);
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(form.Work().History().CanUndo(), action.changes);
  EXPECT_EQ(Lines(form.Lines()) != before, action.changes);
  EXPECT_EQ(SelectedRow(), expected) << "after the action";
  if (!action.changes) return;

  form.Work().Undo();
  ASSERT_EQ(Lines(form.Lines()), before);
  EXPECT_EQ(SelectedRow(), selected) << "after undo";
  form.Work().Redo();
  EXPECT_EQ(SelectedRow(), expected) << "after redo";
}

void Answer(ListSelectionTest& t, const QString& answer, const char* button) {
  t.dialogs.inputAnswers = {answer};
  t.Click(button);
}

const std::map<int, int> kOddRowsGo = {{0, 0}, {2, 1}, {4, 2}};
const std::map<int, int> kEvenRowsGo = {{1, 0}, {3, 1}, {5, 2}};

INSTANTIATE_TEST_SUITE_P(
    EveryAction, SelectionAfterActionTest,
    testing::Combine(
        testing::Values(
            TActionCase{"delete_every_nth", [](auto& t) { t.Click("SpeedButton3"); }, kOddRowsGo},
            TActionCase{"prepend", [](auto& t) { Answer(t, "#", "SpeedButton6"); }, {}},
            TActionCase{
                "prepend_cancelled", [](auto& t) { Answer(t, "", "SpeedButton6"); }, {}, false},
            TActionCase{"append", [](auto& t) { Answer(t, ";", "SpeedButton7"); }, {}},
            TActionCase{
                "append_cancelled", [](auto& t) { Answer(t, "", "SpeedButton7"); }, {}, false},
            TActionCase{"delete_first", [](auto& t) { t.Click("SpeedButton8"); }, {}},
            TActionCase{"delete_last", [](auto& t) { t.Click("SpeedButton16"); }, {}},
            TActionCase{"delete_at", [](auto& t) { t.Click("SpeedButton17"); }, {}},
            TActionCase{"keep",
                        [](auto& t) {
                          t.Field("Edit5")->setText("ta");
                          t.Click("SpeedButton11");
                        },
                        kEvenRowsGo},
            TActionCase{"semicolon_after", [](auto& t) { t.Click("SpeedButton13"); }, {}},
            TActionCase{"semicolon_before", [](auto& t) { t.Click("SpeedButton14"); }, {}},
            TActionCase{"semicolon_before_from_25", [](auto& t) { t.Click("SpeedButton15"); }, {}},
            TActionCase{"clear",
                        [](auto& t) {
                          t.dialogs.confirmAnswers = {true};
                          t.Click("SpeedButton5");
                        },
                        std::map<int, int>{}},
            TActionCase{"open",
                        [](auto& t) {
                          t.dialogs.fileAnswers = {t.folder.Path("other.txt")};
                          t.Click("SpeedButton1");
                        },
                        std::map<int, int>{}}),
        testing::Values(kNone, 1, 4)),
    [](const testing::TestParamInfo<std::tuple<TActionCase, int>>& info) {
      const int row = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) +
             (row == kNone ? std::string("_none_selected") : "_row_" + std::to_string(row));
    });

// Undo and redo of a rewrite keep the row selected at that moment, whichever it is.
TEST_F(ListSelectionTest, UndoOfARewriteKeepsTheRowSelectedNow) {
  Select(1);
  Click("SpeedButton8");
  Select(5);
  form.Work().Undo();
  EXPECT_EQ(SelectedRow(), 5);
  Select(kNone);
  form.Work().Redo();
  EXPECT_EQ(SelectedRow(), kNone);
}

// A change leaves the list scrolled as it was, wherever the selected row is.
TEST_F(ListSelectionTest, ChangesKeepTheScrollPosition) {
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) lines.push_back("line " + std::to_string(i));
  SetLines(ShownList(form), lines);
  QCoreApplication::processEvents();  // the view takes its new rows
  QScrollBar* bar = form.ListBox1()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 150);
  for (const int selected : {120, 10, 300}) {
    Select(selected);
    bar->setValue(100);
    Click("SpeedButton8");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 100) << selected;
    EXPECT_EQ(SelectedRow(), selected);
  }
  Select(120);
  bar->setValue(100);
  Click("SpeedButton3");  // the odd rows go: line 120 is now on row 60
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(SelectedRow(), 60);
  form.Work().Undo();
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(SelectedRow(), 120);
}

// The keys move on from the kept row.
TEST_F(ListSelectionTest, TheKeysMoveOnFromTheKeptRow) {
  Select(2);
  Click("SpeedButton8");
  form.ListBox1()->setFocus();
  QTest::keyClick(form.ListBox1(), Qt::Key_Down);
  EXPECT_EQ(SelectedRow(), 3);
}

}  // namespace
