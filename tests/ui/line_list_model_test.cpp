/*
 * Checks what the list view shows of lines that are stored as bytes: how they are decoded, how
 * much of a huge line is shown, and how the selection behaves when lines change or letters are
 * typed. Most tests put bytes into a TForm1 and read the text back through the view's model, while
 * two call the Windows-1251 conversions directly. Where UTF-8 is needed, the lines go in as UTF-8
 * bytes first and the menu's "UTF-8" action then changes how they are read.
 */
#include "ui/list/line_list_model.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "text/windows_1251.h"
#include "ui/window/main_form.h"

using namespace vellumtrim;

namespace {

// Asks for the default display role, which is the text the view paints.
QString Row(const TForm1& form, int row) {
  QAbstractItemModel* model = form.ListBox1()->model();
  return model->data(model->index(row, 0)).toString();
}

// The last line covers characters outside the main Cyrillic block: 0x88 is €, 0xB9 is №, and 0xA8
// and 0xB8 are Ё and ё.
TEST(LineListViewTest, ShowsLinesDecodedFromWindows1251) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  SetLines(ShownList(form),
           {"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "", "plain \x88 \xB9 \xA8\xB8"});
  EXPECT_EQ(form.ListBox1()->model()->rowCount(), 3);
  EXPECT_EQ(Row(form, 0), QString::fromUtf8("Привет, мир"));
  EXPECT_EQ(Row(form, 1), QString());
  EXPECT_EQ(Row(form, 2), QString::fromUtf8("plain € № Ёё"));
}

TEST(LineListViewTest, EveryByteValueHasACharacter) {
  std::string all;
  // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
  // Zero is left out, hence 255 characters.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const QString text = DecodeWindows1251(all);
  EXPECT_EQ(text.size(), 255);
  EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
}

TEST(LineListViewTest, TypedTextEncodesBackAndReportsWhatItCannotHold) {
  // Starts as false, so the EXPECT_TRUE below passes only if the encoder sets it.
  bool lossless = false;
  // The "5" is a literal of its own because a hex escape takes all the hex digits that follow:
  // "\x885" would be one escape, not € and a digit.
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
  // value(0) gives an invalid index with row -1 when nothing is selected, so a lost selection
  // fails the check instead of reading past the end.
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
  // The limit applies to the display alone: the stored line keeps all of its 1 048 576 bytes.
  EXPECT_EQ(form.Lines().GetLine(0).size(), huge.size());
  // In UTF-8 the cut keeps whole characters: no U+FFFD for a letter it would split.
  std::string utf8 = "a";
  while (utf8.size() < 2 * TLineListModel::kShownBytes) utf8 += "\xD0\xA2";
  SetLines(ShownList(form), {utf8});
  for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("UTF-8")) action->trigger();
  }
  // The single "a" shifts the two-byte letters to odd offsets, so an even limit cuts one in half.
  // With a limit of 10, "a" and four letters take 9 bytes and the tenth is half a letter, which is
  // left out: (10 - 2) / 2 = 4.
  EXPECT_EQ(Row(form, 0),
            QStringLiteral("a") + QString((TLineListModel::kShownBytes - 2) / 2, u'Т'));
}

// Letters typed in the list select the next line that begins with them, in any letter case,
// as the list shows the line; the same letter again steps on to the next such line, and text
// that begins no line leaves the selection where it was.
struct TTypingCase {
  const char* name;
  // Chooses both the bytes the lines are stored as and the encoding the list reads them in; the
  // two must agree.
  bool inUtf8;
  QString typed;
  int selectedFirst;  // the row selected before typing, or -1
  int selected;       // the row selected after it, or -1
};

class TypingTest : public testing::TestWithParam<TTypingCase> {};

TEST_P(TypingTest, SelectsTheNextLineThatBeginsWithTheTypedText) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  const std::vector<QString> shown = {"beta", "Alpha", "ясно", "Яблоко", "apple", "ёж", "ab"};
  std::vector<std::string> lines;
  for (const QString& line : shown) {
    lines.push_back(GetParam().inUtf8 ? line.toStdString() : EncodeWindows1251(line));
  }
  SetLines(ShownList(form), lines);
  if (GetParam().inUtf8) {
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->text() == QStringLiteral("UTF-8")) action->trigger();
    }
  }
  QListView* list = form.ListBox1();
  if (GetParam().selectedFirst >= 0) {
    list->setCurrentIndex(list->model()->index(GetParam().selectedFirst, 0));
  }
  // Each character as a keyboard of its script types it: key code and text.
  for (const QChar character : GetParam().typed) {
    // Qt's key codes for letters are those of the capitals, so "a" is sent as Key_A with the text
    // "a". The text goes along separately because the code alone doesn't tell the case.
    const auto key = static_cast<Qt::Key>(character.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, list, key, QString(character), Qt::NoModifier);
  }
  // With nothing selected both rows are -1, which is what the cases expect as "none".
  EXPECT_EQ(list->currentIndex().row(), GetParam().selected);
  EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), GetParam().selected);
}

// The lines that begin with "a" are rows 1, 4 and 6, so "a", "aa" and "aaa" end on them in turn.
// In "ap" the first letter selects row 1 and the two together then move on to "apple" on row 4.
// "日" has no Windows-1251 code and must leave the selection alone, just as it does in UTF-8, where
// it can be encoded but begins no line.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypingTest,
    testing::Values(TTypingCase{"letter_any_case", false, "a", -1, 1},
                    TTypingCase{"two_letters", false, "ap", -1, 4},
                    TTypingCase{"same_letter_steps_on", false, "aa", -1, 4},
                    TTypingCase{"same_letter_wraps_round", false, "aaa", -1, 6},
                    TTypingCase{"from_the_selected_row_on", false, "a", 2, 4},
                    TTypingCase{"cyrillic", false, "я", -1, 2},
                    TTypingCase{"cyrillic_other_case", false, "Я", 2, 3},
                    TTypingCase{"yo", false, "Ё", -1, 5},
                    TTypingCase{"nothing_begins_so", false, "q", 3, 3},
                    TTypingCase{"nothing_selected_stays_so", false, "q", -1, -1},
                    TTypingCase{"no_windows_1251_code", false, "日", 1, 1},
                    TTypingCase{"utf8_letter", true, "a", -1, 1},
                    TTypingCase{"utf8_cyrillic", true, "яб", -1, 3},
                    TTypingCase{"utf8_yo", true, "Ё", -1, 5},
                    TTypingCase{"utf8_no_line_begins_so", true, "日", 1, 1}),
    [](const testing::TestParamInfo<TTypingCase>& info) { return std::string(info.param.name); });

}  // namespace
