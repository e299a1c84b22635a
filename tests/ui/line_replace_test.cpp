// "Заменить…" and the list menu's rewrites that ask for nothing, run through the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/figure_wait.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/line_list_helpers.h"
#include "ui/dialogs/figure_label.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// Windows-1251 lines: "Товар 12 шт", "товар 3 шт", ...
const TStrings kLines = {"\xD2\xEE\xE2\xE0\xF0 12 \xF8\xF2", "\xF2\xEE\xE2\xE0\xF0 3 \xF8\xF2",
                         "From: a@b", "  x\t", ""};

// The five lines are loaded without an undo step, so the counts in the tests are those of the
// rewrites alone. Row 3 has blanks at both ends and row 4 is empty, which gives the trimming and
// blank-deleting entries something to act on.
class LineReplaceTest : public testing::Test {
 protected:
  LineReplaceTest() { SetLines(ShownList(form), kLines); }

  // The answer is queued before Run, which opens the dialog and takes it. An error from the
  // replacement comes straight out of this call, so the refused cases go through RunGuarded
  // instead.
  void Replace(const TReplaceChoice& choice) {
    dialogs.replaceAnswers.push_back(choice);
    form.Replace().Run();
  }
  // Looks only at the menu's own entries, not into submenus, and wants the exact text. The result
  // is nullptr when there is no such entry, so callers check it before they trigger it.
  QAction* MenuEntry(const QString& text) {
    for (QAction* action : form.TextMenu()->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
  // The command text is a variant; std::get throws if it doesn't hold a string, so a session that
  // cannot be told as a command fails the test here.
  std::string Command() const { return std::get<std::string>(form.SessionCommandText()); }

  // Has to be declared before form, which uses it for as long as it lives: it is then built first
  // and destroyed last.
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

struct TReplaceCase {
  const char* name;
  // The text to find and its replacement, then two flags: ignore case, and treat the text as a
  // pattern.
  TReplaceChoice choice;
  TStrings lines;
  const char* figure;   // what the dialog told of the choice beforehand
  const char* command;  // the step in the copied command
};

class LineReplaceCaseTest : public LineReplaceTest,
                            public testing::WithParamInterface<TReplaceCase> {};

// Ties three accounts of one choice together: the figure shown beforehand, the lines that result
// and the command that would repeat it. The hook is called from within Replace, while the dialog
// is open, so it sees the lines before they change.
TEST_P(LineReplaceCaseTest, ReplacesAsToldInOneStepThatTheCommandReplays) {
  TFigureWait wait;
  dialogs.whileReplaceOpen = [&](const TChoicePreview<TReplaceChoice>& preview) {
    preview(GetParam().choice, wait.Show());
    EXPECT_EQ(wait.Final(), QString::fromUtf8(GetParam().figure));
  };
  ShownList(form).MarkLine(1);
  Replace(GetParam().choice);
  EXPECT_EQ(Lines(form.Lines()), GetParam().lines);
  EXPECT_EQ(ShownList(form).MarkedLine(), 1) << "a rewrite keeps the selection on its row";
  // Holds even for the cases that change 0 lines: a replacement that was run is a step of its own
  // and shows in the command, whatever it altered.
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  EXPECT_EQ(Command(), std::string("vellumtrim-batch INPUT -o OUTPUT ") + GetParam().command);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), kLines);
}

// In "groups", "12 шт" gives $1 = 12, unit = шт and $0 = the whole match, so "${unit}=$1 [$0]"
// comes out as "шт=12 [12 шт]". Replacing "ТОВАР" by "Товар" in any case matches rows 0 and 1, but
// row 0 already reads so, which leaves 1 of 5. In the commands, arguments with blanks, Cyrillic
// letters or pattern signs stand in single quotes, while plain words such as item and From stand
// bare; --ignore-case comes before the step it applies to.
INSTANTIATE_TEST_SUITE_P(
    Choices, LineReplaceCaseTest,
    testing::Values(
        TReplaceCase{
            "text",
            {QString::fromUtf8(" шт"), " pcs", false, false},
            {"\xD2\xEE\xE2\xE0\xF0 12 pcs", "\xF2\xEE\xE2\xE0\xF0 3 pcs", kLines[2], kLines[3], ""},
            "Изменится строк: 2 из 5",
            "--replace ' шт' ' pcs'"},
        TReplaceCase{"cyrillic_in_any_case",
                     {QString::fromUtf8("ТОВАР"), "item", true, false},
                     {"item 12 \xF8\xF2", "item 3 \xF8\xF2", kLines[2], kLines[3], ""},
                     "Изменится строк: 2 из 5",
                     "--ignore-case --replace 'ТОВАР' item"},
        TReplaceCase{"the_same_text",
                     {"From", "From", false, false},
                     kLines,
                     "Изменится строк: 0 из 5",
                     "--replace From From"},
        TReplaceCase{"groups",
                     {QString::fromUtf8("([0-9]+) (?<unit>шт)"), "${unit}=$1 [$0]", false, true},
                     {"\xD2\xEE\xE2\xE0\xF0 \xF8\xF2=12 [12 \xF8\xF2]",
                      "\xF2\xEE\xE2\xE0\xF0 \xF8\xF2=3 [3 \xF8\xF2]", kLines[2], kLines[3], ""},
                     "Изменится строк: 2 из 5",
                     "--replace-matching '([0-9]+) (?<unit>шт)' '${unit}=$1 [$0]'"},
        TReplaceCase{"pattern_in_any_case",
                     {"^from: (.*)$", "$1", true, true},
                     {kLines[0], kLines[1], "a@b", kLines[3], ""},
                     "Изменится строк: 1 из 5",
                     "--ignore-case --replace-matching '^from: (.*)$' '$1'"},
        // Lines that hold a match but come out as they were are not counted.
        TReplaceCase{"any_case_into_the_case_one_line_has",
                     {QString::fromUtf8("ТОВАР"), QString::fromUtf8("Товар"), true, false},
                     {kLines[0], "\xD2\xEE\xE2\xE0\xF0 3 \xF8\xF2", kLines[2], kLines[3], ""},
                     "Изменится строк: 1 из 5",
                     "--ignore-case --replace 'ТОВАР' 'Товар'"},
        TReplaceCase{"pattern_into_the_match_itself",
                     {"[0-9]+", "$0", false, true},
                     kLines,
                     "Изменится строк: 0 из 5",
                     "--replace-matching '[0-9]+' '$0'"},
        TReplaceCase{"pattern_into_what_one_line_holds",
                     {QString::fromUtf8("[0-9]+ шт"), QString::fromUtf8("12 шт"), false, true},
                     {kLines[0], "\xF2\xEE\xE2\xE0\xF0 12 \xF8\xF2", kLines[2], kLines[3], ""},
                     "Изменится строк: 1 из 5",
                     "--replace-matching '[0-9]+ шт' '12 шт'"}),
    [](const testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

struct TRefusedCase {
  const char* name;
  TReplaceChoice choice;
  // Expected twice, word for word: as the figure in the open dialog and as the error shown after
  // it is accepted.
  const char* error;
};

class LineReplaceRefusedTest : public LineReplaceTest,
                               public testing::WithParamInterface<TRefusedCase> {};

// Refused before any line changes, with the reason the dialog told beforehand; the dialog
// comes back with the choice to be mended.
TEST_P(LineReplaceRefusedTest, FailsBeforeAnyLineChanges) {
  TFigureWait wait;
  dialogs.whileReplaceOpen = [&](const TChoicePreview<TReplaceChoice>& preview) {
    preview(GetParam().choice, wait.Show());
    EXPECT_EQ(wait.Final(), QString::fromUtf8(GetParam().error));
  };
  dialogs.replaceAnswers.push_back(GetParam().choice);
  // RunGuarded turns the exception into a message in the fake's error list and returns false,
  // which is how the user would meet the failure.
  EXPECT_FALSE(form.RunGuarded([&] { form.Replace().Run(); }));
  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{QString::fromUtf8(GetParam().error)});
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
  // Without this the hook would run again when the dialog is reopened below, and preview the
  // refused choice a second time.
  dialogs.whileReplaceOpen = nullptr;
  dialogs.replaceAnswers.push_back(std::nullopt);
  form.Replace().Run();
  // The whole choice comes back, replacement and flags included, although it was refused.
  EXPECT_EQ(dialogs.replaceStarts.back(), GetParam().choice);
}

// The prefix tells which of the two texts is at fault. "ab(c" fails at character 5, one past its
// four characters. "(a)" compiles, but it has a single group, so "$2" is an error at the first
// character of the replacement. "中" is plain text and fails earlier still, as it cannot be put
// into the encoding of the lines.
INSTANTIATE_TEST_SUITE_P(
    Choices, LineReplaceRefusedTest,
    testing::Values(
        TRefusedCase{"pattern_that_does_not_compile",
                     {"ab(c", "x", false, true},
                     "Регулярное выражение: ошибка у символа 5: missing closing parenthesis."},
        TRefusedCase{"group_the_pattern_lacks",
                     {"(a)", "$2", false, true},
                     "Замена: ошибка у символа 1: unknown substring."},
        TRefusedCase{"text_the_encoding_lacks",
                     {QString::fromUtf8("中"), "x", false, false},
                     "Windows-1251 has no code for the character U+4E2D."}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return info.param.name; });

// An empty text to find is not an error: the run ends without a change and without an undo step,
// even though a replacement was given.
TEST_F(LineReplaceTest, CancelAndAnEmptyTextChangeNothing) {
  dialogs.replaceAnswers.push_back(std::nullopt);
  form.Replace().Run();
  Replace({"", "x", false, false});
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
}

TEST_F(LineReplaceTest, TheLastChoiceIsWrittenOnCloseAndOffersItselfNextTime) {
  // The blanks at the ends are deliberate: they must survive both the settings and the way back
  // into the next dialog, as they are part of what is searched for and put in.
  const TReplaceChoice choice{QString::fromUtf8(" шт"), " pcs ", true, true};
  Replace(choice);
  form.FormClose(&form);
  EXPECT_EQ(ReadSetting("Replace", "Text", "?"), " шт");
  EXPECT_EQ(ReadSetting("Replace", "With", "?"), " pcs ");
  EXPECT_EQ(ReadSetting("Replace", "IgnoreCase", "?"), "1");
  EXPECT_EQ(ReadSetting("Replace", "Regex", "?"), "1");
  // The second window gets its own fake, so its only recorded start must come from the saved
  // settings and not from the first window's dialogs.
  TFakeDialogs otherDialogs;
  TForm1 other{otherDialogs};
  otherDialogs.replaceAnswers.push_back(std::nullopt);
  other.Replace().Run();
  ASSERT_EQ(otherDialogs.replaceStarts.size(), 1u);
  EXPECT_EQ(otherDialogs.replaceStarts[0], choice);
}

TEST_F(LineReplaceTest, AWindowThatNeverReplacedWritesNoSection) {
  form.FormClose(&form);
  // "none" is the fallback, so reading it back shows that closing wrote no such key.
  EXPECT_EQ(ReadSetting("Replace", "Text", "none"), "none");
}

TEST_F(LineReplaceTest, CtrlHAndTheListMenuOpenTheDialog) {
  form.show();
  // Key events reach the list's shortcut only once the window is on screen and the list has the
  // focus.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ListBox1()->setFocus();
  dialogs.replaceAnswers.push_back(TReplaceChoice{"From:", "To:", false, false});
  QTest::keyClick(form.ListBox1(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(form.Lines().GetLine(2), "To: a@b");
  QAction* entry = MenuEntry(QString::fromUtf8("Заменить..."));
  ASSERT_NE(entry, nullptr);
  dialogs.replaceAnswers.push_back(std::nullopt);
  entry->trigger();
  // Counts both ways in, the shortcut and the menu entry; the second is cancelled but still opened
  // a dialog.
  EXPECT_EQ(dialogs.replaceStarts.size(), 2u);
}

// The dialog itself, typed into: the figure follows the texts and the boxes.
TEST_F(LineReplaceTest, TheDialogCountsAsTheUserTypes) {
  dialogs.whileReplaceOpen = [&](const TChoicePreview<TReplaceChoice>& preview) {
    // Starts from a default choice, so both boxes are off and the texts are empty until the test
    // fills them.
    const auto dialog = BuildReplaceDialog({}, preview);
    auto* figure = dialog->findChild<TFigureLabel*>(QStringLiteral("ReplaceFigure"));
    ASSERT_NE(figure, nullptr);
    TFigureWait wait;
    wait.Watch(*figure);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceText")), "fr");
    // The lines hold "From" but no "fr" in small letters, so nothing matches until the case box is
    // clicked; then row 2 does.
    EXPECT_EQ(wait.Final(), QString::fromUtf8("Изменится строк: 0 из 5"));
    // Clears the old figures before each new action, so that the next Final cannot be met by a
    // result of the step before.
    wait.figures.clear();
    dialog->findChild<QAbstractButton*>(QStringLiteral("ReplaceIgnoreCase"))->click();
    EXPECT_EQ(wait.Final(), QString::fromUtf8("Изменится строк: 1 из 5"));
    wait.figures.clear();
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceWith")), "$2");
    // Once the text counts as a pattern, "$2" refers to a group, and "fr" has none. The figure
    // therefore turns from a count into the reason the choice cannot run.
    dialog->findChild<QAbstractButton*>(QStringLiteral("ReplaceRegex"))->click();
    EXPECT_EQ(wait.Final(), QString::fromUtf8("Замена: ошибка у символа 1: unknown substring."));
  };
  dialogs.replaceAnswers.push_back(std::nullopt);
  form.Replace().Run();
}

// The rewrites that ask for nothing: each one step, the selection kept as the operation keeps
// it, replayed by the copied command.
struct TPlainCase {
  const char* name;
  // The exact text of the menu entry, which is how the test finds it.
  const char* entry;
  TStrings lines;
  int32_t marked;  // where line 3 ("  x\t") is selected afterwards
  const char* command;
};

class PlainRewriteTest : public LineReplaceTest, public testing::WithParamInterface<TPlainCase> {};

TEST_P(PlainRewriteTest, RunsFromTheListMenuInOneStep) {
  ShownList(form).MarkLine(3);
  QAction* entry = MenuEntry(QString::fromUtf8(GetParam().entry));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(Lines(form.Lines()), GetParam().lines);
  EXPECT_EQ(ShownList(form).MarkedLine(), GetParam().marked);
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  EXPECT_EQ(Command(), std::string("vellumtrim-batch INPUT -o OUTPUT ") + GetParam().command);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), kLines);
}

// Trimming turns "  x\t" into "x". Deleting blank lines takes only the empty row 4, which lies
// below the selection, so the marked row stays 3 there too. The case entries change Cyrillic bytes
// as well as Latin ones (0xF2 becomes 0xD2 in "upper") and leave digits and blanks as they are.
INSTANTIATE_TEST_SUITE_P(
    Entries, PlainRewriteTest,
    testing::Values(TPlainCase{"trim",
                               "Убрать пробелы по краям",
                               {kLines[0], kLines[1], kLines[2], "x", ""},
                               3,
                               "--trim"},
                    TPlainCase{"delete_blank",
                               "Удалить пустые строки",
                               {kLines[0], kLines[1], kLines[2], kLines[3]},
                               3,
                               "--delete-blank"},
                    TPlainCase{"upper",
                               "ПРОПИСНЫЕ БУКВЫ",
                               {"\xD2\xCE\xC2\xC0\xD0 12 \xD8\xD2",
                                "\xD2\xCE\xC2\xC0\xD0 3 \xD8\xD2", "FROM: A@B", "  X\t", ""},
                               3,
                               "--upper"},
                    TPlainCase{"lower",
                               "строчные буквы",
                               {"\xF2\xEE\xE2\xE0\xF0 12 \xF8\xF2",
                                "\xF2\xEE\xE2\xE0\xF0 3 \xF8\xF2", "from: a@b", "  x\t", ""},
                               3,
                               "--lower"}),
    [](const testing::TestParamInfo<TPlainCase>& info) { return info.param.name; });

}  // namespace
