/*
 * Checks what the main window's list shows for the bytes stored in its lines, and that changing a
 * line leaves the selection alone. Lines go in through ShownList and are read back through the
 * view's model, while two tests call the Windows-1251 conversion directly.
 */
#include "ui/list/line_list_model.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>

#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "text/windows_1251.h"
#include "ui/window/main_form.h"

using namespace vellumtrim;

namespace {

QString Row(const TForm1& form, int row) {
  QAbstractItemModel* model = form.ListBox1()->model();
  return model->data(model->index(row, 0)).toString();
}

TEST(LineListViewTest, ShowsLinesDecodedFromWindows1251) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  SetLines(ShownList(form),
           {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "", "plain \x88 \xB9 \xA8\xB8"});
  EXPECT_EQ(form.ListBox1()->model()->rowCount(), 3);
  EXPECT_EQ(Row(form, 0), QString::fromUtf8("Привет, мир"));
  // A null and an empty QString compare equal, so it is the row count above that proves the empty
  // line has a row.
  EXPECT_EQ(Row(form, 1), QString());
  EXPECT_EQ(Row(form, 2), QString::fromUtf8("plain € № Ёё"));
}

TEST(LineListViewTest, EveryByteValueHasACharacter) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const QString text = DecodeWindows1251(all);
  EXPECT_EQ(text.size(), 255);
  EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
}

TEST(LineListViewTest, TypedTextEncodesBackAndReportsWhatItCannotHold) {
  bool lossless = false;
  // The literal is split before the 5, a hex digit that would otherwise join the escape \x88. The
  // flag is false before this call and true before the next, so each check sees a value the call
  // has written.
  EXPECT_EQ(EncodeWindows1251(QString::fromUtf8("Ёж €5"), &lossless),
            "\xA8\xE6 \x88"
            "5");
  EXPECT_TRUE(lossless);
  EncodeWindows1251(QString::fromUtf8("日本"), &lossless);
  EXPECT_FALSE(lossless);
}

TEST(LineListViewTest, ChangedLineKeepsTheSelection) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  SetLines(ShownList(form), {"a", "b", "c"});
  QListView* list = form.ListBox1();
  list->setCurrentIndex(list->model()->index(1, 0));
  ShownList(form).SetLine(1, "B");
  // With nothing selected, value(0) gives an invalid index whose row is -1, so a lost selection
  // fails the comparison instead of reading past the list.
  EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 1);
  ShownList(form).SetLine(2, "C");
  EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 1);
  EXPECT_EQ(Row(form, 1), QString("B"));
  ShownList(form).Clear();
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST(LineListViewTest, AHugeLineIsShownOnlyAsFarAsAScreenCouldHoldIt) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  const std::string huge(1 << 20, 'x');
  SetLines(ShownList(form), {huge});
  EXPECT_EQ(Row(form, 0).size(), TLineListModel::kShownBytes);
  EXPECT_EQ(form.Lines().GetLine(0).size(), huge.size());
  // In UTF-8 the cut keeps whole characters: no U+FFFD for a letter it would split.
  std::string utf8 = "a";
  while (utf8.size() < 2 * TLineListModel::kShownBytes) utf8 += "\xD0\xA2";
  SetLines(ShownList(form), {utf8});
  for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("UTF-8")) action->trigger();
  }
  // After the one-byte "a", an even limit falls inside a two-byte letter. With a limit of 10, for
  // example, "a" and (10 - 2) / 2 = 4 letters take 9 bytes, and the half letter in the tenth is
  // left out.
  EXPECT_EQ(Row(form, 0),
            QStringLiteral("a") + QString((TLineListModel::kShownBytes - 2) / 2, u'Т'));
}

}  // namespace
