/*
 * Drives the line filter through a real TForm1 whose dialogs are faked. A test queues an answer,
 * runs the filter, then compares the lines, the undo count and the selection with what the choice
 * should give; a queued nullopt stands for a cancelled dialog. The fake also records the choice
 * each dialog opened with, which shows what the window remembered, and calls a hook while the
 * dialog is open, through which the later tests ask for preview figures. The last of those puts
 * the real dialog inside that hook and types into it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/pattern_matcher.h"
#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/figure_wait.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/line_list_helpers.h"
#include "text/encodings.h"
#include "ui/dialogs/figure_label.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// Windows-1251 lines with Cyrillic letters in both cases.
const TStrings kLines = {"\xD2\xEE\xE2\xE0\xF0 1",  // "Товар 1"
                         "\xF2\xEE\xE2\xE0\xF0 2",  // "товар 2"
                         "From: a@b",
                         "from: c@d",
                         "2027-01-02 ERROR x",
                         ""};

// Loading kLines adds no undo step (the cancel test still counts 0), so a count of 1 after a
// filter belongs to the filter alone.
class LineFilterTest : public testing::Test {
 protected:
  LineFilterTest() { SetLines(ShownList(form), kLines); }

  // The filter asked for, answered with `choice`.
  void Filter(const TLineFilterChoice& choice) {
    dialogs.filterAnswers.push_back(choice);
    form.LineFilter().Run();
  }

  // Must stay above form: the window keeps using this object after construction, and members are
  // destroyed in reverse order, so the fake outlives it.
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

struct TFilterCase {
  const char* name;
  // The flags after the text are, in order: delete instead of keep, ignore case, treat the text as
  // a pattern.
  TLineFilterChoice choice;
  TStrings kept;
};

class LineFilterCaseTest : public LineFilterTest,
                           public testing::WithParamInterface<TFilterCase> {};

// Comparing with the whole of kLines after a single Undo proves that the deleted lines return to
// their old places, however many went.
TEST_P(LineFilterCaseTest, KeepsWhatItSaysAndUndoesInOneStep) {
  Filter(GetParam().choice);
  EXPECT_EQ(Lines(form.Lines()), GetParam().kept);
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), kLines);
}

// With "From:" and case respected only row 2 matches, so keeping leaves one line and deleting
// leaves five. "^т.в" in any case matches both "Товар 1" and "товар 2", which shows that folding
// reaches Cyrillic letters inside patterns too. The case names become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, LineFilterCaseTest,
    testing::Values(TFilterCase{"keep_text", {"From:", false, false, false}, {"From: a@b"}},
                    TFilterCase{"delete_text",
                                {"From:", true, false, false},
                                {kLines[0], kLines[1], "from: c@d", "2027-01-02 ERROR x", ""}},
                    TFilterCase{
                        "keep_any_case", {"FROM:", false, true, false}, {"From: a@b", "from: c@d"}},
                    TFilterCase{"keep_cyrillic_any_case",
                                {QString::fromUtf8("ТОВАР"), false, true, false},
                                {kLines[0], kLines[1]}},
                    TFilterCase{"delete_cyrillic_with_case",
                                {QString::fromUtf8("товар"), true, false, false},
                                {kLines[0], "From: a@b", "from: c@d", "2027-01-02 ERROR x", ""}},
                    TFilterCase{"keep_pattern",
                                {"[0-9]{4}-[0-9]{2}-[0-9]{2} (ERROR|WARN)", false, false, true},
                                {"2027-01-02 ERROR x"}},
                    TFilterCase{"delete_pattern_any_case",
                                {QString::fromUtf8("^т.в"), true, true, true},
                                {"From: a@b", "from: c@d", "2027-01-02 ERROR x", ""}},
                    TFilterCase{"keep_empty_lines", {"^$", false, false, true}, {""}}),
    [](const testing::TestParamInfo<TFilterCase>& info) { return info.param.name; });

// The empty text is tried with the delete flag on, as plain text and as a pattern: taken literally
// it would match every line and empty the list. Neither run may leave an undo step.
TEST_F(LineFilterTest, CancelAndAnEmptyTextChangeNothing) {
  dialogs.filterAnswers.push_back(std::nullopt);
  form.LineFilter().Run();
  Filter({"", true, false, false});
  Filter({"", true, false, true});
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
}

TEST_F(LineFilterTest, APatternThatDoesNotCompileFailsBeforeAnyLineChanges) {
  dialogs.filterAnswers.push_back(TLineFilterChoice{"ab(c", true, false, true});
  // The position is counted from 1: "ab(c" has four characters and the parenthesis is missed at
  // its end, hence 5. Run lets the exception out to its caller here, as no guard surrounds it.
  EXPECT_EQ(MessageOf<EPatternError>([&] { form.LineFilter().Run(); }),
            "Регулярное выражение: ошибка у символа 5: missing closing parenthesis");
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
  // The dialog comes back with the pattern, to be mended.
  dialogs.filterAnswers.push_back(std::nullopt);
  form.LineFilter().Run();
  // A failed choice is remembered as well, so the user needn't type the pattern again.
  EXPECT_EQ(dialogs.filterStarts.back().text, "ab(c");
}

// Rows 2 and 3 survive the first filter, so the selected row 3 becomes row 1. The second filter
// respects case and drops that very line, and the selection goes with it instead of moving to a
// neighbour.
TEST_F(LineFilterTest, TheSelectionGoesWithItsLineAsForKeep) {
  ShownList(form).MarkLine(3);  // "from: c@d"
  Filter({"FROM:", false, true, false});
  EXPECT_EQ(ShownList(form).MarkedLine(), 1);
  Filter({"From:", false, false, false});
  EXPECT_EQ(ShownList(form).MarkedLine(), TLineList::kNoLine);
}

TEST_F(LineFilterTest, UtfEightLinesFoldByUnicode) {
  SetLines(ShownList(form), {"Ёлка", "ёлка", "ЁЛКА", "елка"});
  QAction* utf8Entry = nullptr;
  // The encodings sit in a submenu, so the search has to go through all descendants; actions()
  // would give only the menu's own entries.
  for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
    if (action->text() == "UTF-8") utf8Entry = action;
  }
  ASSERT_NE(utf8Entry, nullptr);
  utf8Entry->trigger();
  ASSERT_EQ(&form.LinesEncoding(), FindEncoding("utf-8"));
  Filter({QString::fromUtf8("ёЛкА"), false, true, false});
  // "елка" is dropped because folding joins only the two cases of a letter: е and ё stay different
  // letters.
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"Ёлка", "ёлка", "ЁЛКА"}));
}

TEST_F(LineFilterTest, TheLastChoiceIsWrittenOnCloseAndOffersItselfNextTime) {
  const TLineFilterChoice choice{QString::fromUtf8("товар"), true, true, true};
  Filter(choice);
  form.FormClose(&form);
  // "?" is the fallback for an absent key, so a setting that was not written fails the comparison
  // instead of passing unnoticed.
  EXPECT_EQ(ReadSetting("LineFilter", "Text", "?"), "товар");
  EXPECT_EQ(ReadSetting("LineFilter", "Action", "?"), "delete");
  EXPECT_EQ(ReadSetting("LineFilter", "IgnoreCase", "?"), "1");
  EXPECT_EQ(ReadSetting("LineFilter", "Regex", "?"), "1");
  TFakeDialogs otherDialogs;
  // Built only after the first window has closed and written its settings, and given its own fake,
  // so the one recorded start is its own.
  TForm1 other{otherDialogs};
  otherDialogs.filterAnswers.push_back(std::nullopt);
  other.LineFilter().Run();
  ASSERT_EQ(otherDialogs.filterStarts.size(), 1u);
  EXPECT_EQ(otherDialogs.filterStarts[0], choice);
}

// Getting the fallback back means that closing left the key unwritten.
TEST_F(LineFilterTest, AWindowThatNeverFilteredWritesNoSection) {
  form.FormClose(&form);
  EXPECT_EQ(ReadSetting("LineFilter", "Action", "none"), "none");
}

TEST_F(LineFilterTest, CtrlFAndTheListMenuOpenTheDialog) {
  form.show();
  // The shortcut needs a window on screen with the focus in the list, so the test waits for
  // exposure before it sets the focus and sends the key.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ListBox1()->setFocus();
  dialogs.filterAnswers.push_back(TLineFilterChoice{"From:", false, false, false});
  QTest::keyClick(form.ListBox1(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Lines(form.Lines()), TStrings{"From: a@b"});
  QAction* entry = nullptr;
  for (QAction* action : form.TextMenu()->actions()) {
    if (action->text() == QString::fromUtf8("Фильтр строк...")) entry = action;
  }
  ASSERT_NE(entry, nullptr);
  dialogs.filterAnswers.push_back(std::nullopt);
  entry->trigger();
  // One start from the shortcut and one from the menu; a cancelled dialog counts as opened too.
  EXPECT_EQ(dialogs.filterStarts.size(), 2u);
}

// As the user types, the dialog tells how many lines the choice keeps or deletes, or why it
// cannot run; what it tells last is what the filter then does.
struct TFigureCase {
  const char* name;
  TLineFilterChoice choice;
  const char* figure;
};

class LineFilterFigureTest : public LineFilterTest,
                             public testing::WithParamInterface<TFigureCase> {};

// The hook runs while the dialog is open and asks for the figure as the dialog would. The nullopt
// answer then cancels, so only the preview is tested. The size check at the end also fails if the
// hook was not called at all.
TEST_P(LineFilterFigureTest, TellsWhatTheChoiceWouldDo) {
  TFigureWait wait;
  dialogs.whileFilterOpen = [&](const TChoicePreview<TLineFilterChoice>& preview) {
    preview(GetParam().choice, wait.Show());
    EXPECT_EQ(wait.Final(), QString::fromUtf8(GetParam().figure));
  };
  dialogs.filterAnswers.push_back(std::nullopt);
  form.LineFilter().Run();
  EXPECT_EQ(wait.figures.size(), 1u) << "a list this short is counted before the first tick";
}

// "FROM:" in any case matches two of the six lines. An empty text gives an empty figure, not a
// count, in keeping with a filter that then does nothing. Where the choice cannot run, the figure
// is the error text, closed with a full stop that the exception's own message lacks.
INSTANTIATE_TEST_SUITE_P(
    Choices, LineFilterFigureTest,
    testing::Values(
        TFigureCase{"keep_text", {"From:", false, false, false}, "Останется строк: 1 из 6"},
        TFigureCase{"delete_any_case", {"FROM:", true, true, false}, "Будет удалено строк: 2 из 6"},
        TFigureCase{"keep_cyrillic_any_case",
                    {QString::fromUtf8("ТОВАР"), false, true, false},
                    "Останется строк: 2 из 6"},
        TFigureCase{"keep_pattern", {"^$", false, false, true}, "Останется строк: 1 из 6"},
        TFigureCase{"empty_text", {"", true, false, true}, ""},
        TFigureCase{"pattern_that_does_not_compile",
                    {"ab(c", false, false, true},
                    "Регулярное выражение: ошибка у символа 5: missing closing parenthesis."},
        TFigureCase{"text_the_encoding_lacks",
                    {QString::fromUtf8("中5"), false, false, false},
                    "Windows-1251 has no code for the character U+4E2D."}),
    [](const testing::TestParamInfo<TFigureCase>& info) { return info.param.name; });

// The dialog itself, typed into: each key starts a count of its own over a list long enough to
// be counted on several threads, and stops the one before, whose figures no longer show.
TEST_F(LineFilterTest, TheDialogCountsAsTheUserTypes) {
  std::vector<std::string> many;
  // 1 << 21 is 2 097 152 lines. Every third one, from 0 on, holds "From: x", which makes 699 051.
  for (int i = 0; i < (1 << 21); ++i) {
    many.push_back("line " + std::to_string(i) + (i % 3 == 0 ? " From: x" : ""));
  }
  SetLines(ShownList(form), many);
  dialogs.whileFilterOpen = [&](const TChoicePreview<TLineFilterChoice>& preview) {
    // The dialog opens with "Fro" already in it, so a count is due before any key is pressed.
    const auto dialog = BuildLineFilterDialog({"Fro", false, false, false}, preview);
    auto* figure = dialog->findChild<TFigureLabel*>(QStringLiteral("FilterFigure"));
    ASSERT_NE(figure, nullptr);
    TFigureWait wait;
    wait.Watch(*figure);
    EXPECT_EQ(wait.Final(),
              QString::fromUtf8("Останется строк: 699\u00A0051 из 2\u00A0097\u00A0152"));
    auto* text = dialog->findChild<QLineEdit*>(QStringLiteral("FilterText"));
    text->setText(QString());
    // Drops the figures shown so far, so that the checks below see only those that come from the
    // typed keys.
    wait.figures.clear();
    QTest::keyClicks(text, "line 1");
    EXPECT_EQ(wait.Final(),
              QString::fromUtf8("Останется строк: 1\u00A0111\u00A0111 из 2\u00A0097\u00A0152"));
    // All figures but one must be interim ones: six keys start six counts, yet only the last may
    // show a final figure.
    EXPECT_EQ(wait.figures.size() - 1,
              std::count_if(wait.figures.begin(), wait.figures.end(),
                            [](const TFigureWait::TFigure& f) { return !f.final; }));
    wait.figures.clear();
    // Switching to delete leaves the number of matches as it was and changes only what is said of
    // them.
    dialog->findChild<QAbstractButton*>(QStringLiteral("FilterDelete"))->click();
    EXPECT_EQ(wait.Final(),
              QString::fromUtf8("Будет удалено строк: 1\u00A0111\u00A0111 из 2\u00A0097\u00A0152"));
  };
  dialogs.filterAnswers.push_back(std::nullopt);
  form.LineFilter().Run();
}

}  // namespace
