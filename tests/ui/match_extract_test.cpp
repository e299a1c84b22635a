// "Извлечь совпадения…" run through the window, the count its dialog tells as the user types,
// and its dialog's ready pattern.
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

const TStrings kLines = {"From: Ivan <ivan.petrov@mail.example.ru>, b@c.org", "no address here",
                         "TO: SALES@SHOP.EXAMPLE.COM", "user@localhost; x@y.co"};

class MatchExtractTest : public testing::Test {
 protected:
  MatchExtractTest() { SetLines(ShownList(form), kLines); }

  // Queues the answer first, since Run() asks the dialog for it, and goes past the menu and the
  // shortcut, which have their own test.
  void Extract(const TExtractChoice& choice) {
    dialogs.extractAnswers.push_back(choice);
    form.Extract().Run();
  }

  // Declared before the form, which keeps to these dialogs by reference, so that they are
  // destroyed after it.
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

// The length is passed along with the pointer, so the pattern's text needs no terminating zero.
QString EmailPattern() {
  return QString::fromUtf8(kEmailPattern.data(), static_cast<qsizetype>(kEmailPattern.size()));
}

// The same choice is given to the preview and to the run, so the figure told beforehand can be
// held against the lines that come out.
struct TExtractCase {
  const char* name;
  TExtractChoice choice;
  TStrings lines;
  const char* figure;  // what the dialog told of the choice beforehand
  const char* command;
};

class MatchExtractCaseTest : public MatchExtractTest,
                             public testing::WithParamInterface<TExtractCase> {};

// The preview runs while the dialog is open, before the choice is accepted. The single undo step
// afterwards shows that counting added none of its own, and undoing that step must bring back all
// four lines.
TEST_P(MatchExtractCaseTest, ExtractsAsToldInOneStepThatTheCommandReplays) {
  TFigureWait wait;
  // Set before Extract(), which opens the dialog. The hook holds wait by reference, so wait is
  // declared outside it and lasts for the whole test.
  dialogs.whileExtractOpen = [&](const TChoicePreview<TExtractChoice>& preview) {
    preview(GetParam().choice, wait.Show());
    EXPECT_EQ(wait.Final(), QString::fromUtf8(GetParam().figure));
  };
  Extract(GetParam().choice);
  EXPECT_EQ(Lines(form.Lines()), GetParam().lines);
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  EXPECT_EQ(std::get<std::string>(form.SessionCommandText()),
            std::string("vellumtrim-batch INPUT -o OUTPUT ") + GetParam().command);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), kLines);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MatchExtractCaseTest,
    testing::Values(
        TExtractCase{"email_addresses",
                     {EmailPattern(), false},
                     {"ivan.petrov@mail.example.ru", "b@c.org", "SALES@SHOP.EXAMPLE.COM", "x@y.co"},
                     "Получится строк: 4",
                     "--extract-matching '[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-"
                     "Za-z]{2,}'"},
        TExtractCase{"in_any_case",
                     {"^[a-z]+:", true},
                     {"From:", "TO:"},
                     "Получится строк: 2",
                     "--ignore-case --extract-matching '^[a-z]+:'"},
        TExtractCase{"with_case",
                     {"^[a-z]+:", false},
                     {},
                     "Получится строк: 0",
                     "--extract-matching '^[a-z]+:'"},
        // Every line matches, most of them only by an empty match, which gives no line.
        TExtractCase{"empty_matches",
                     {"x*", false},
                     {"x", "x"},
                     "Получится строк: 2",
                     "--extract-matching 'x*'"}),
    [](const testing::TestParamInfo<TExtractCase>& info) { return info.param.name; });

TEST_F(MatchExtractTest, APatternThatDoesNotCompileFailsBeforeAnyLineChanges) {
  dialogs.extractAnswers.push_back(TExtractChoice{"ab(c", false});
  // RunGuarded gives false for the failed run, and the message ends up among the dialogs' errors.
  // The pattern has 4 characters and the error is at 5, as positions count from 1 and the
  // parenthesis is missed at the end.
  EXPECT_FALSE(form.RunGuarded([&] { form.Extract().Run(); }));
  EXPECT_EQ(dialogs.Errors(),
            std::vector<QString>{QString::fromUtf8(
                "Регулярное выражение: ошибка у символа 5: missing closing parenthesis.")});
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
  // Opened again and cancelled just to see its start: the pattern that failed is offered again, so
  // the user can mend it.
  dialogs.extractAnswers.push_back(std::nullopt);
  form.Extract().Run();
  EXPECT_EQ(dialogs.extractStarts.back(), (TExtractChoice{"ab(c", false}));
}

TEST_F(MatchExtractTest, CancelAndAnEmptyPatternChangeNothing) {
  dialogs.extractAnswers.push_back(std::nullopt);
  form.Extract().Run();
  // An accepted but empty pattern is treated like Cancel. If it ran, it would match only emptily,
  // and as empty matches give no line, the list would be left with nothing.
  Extract({"", true});
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
}

TEST_F(MatchExtractTest, TheLastChoiceIsWrittenOnCloseAndOffersItselfNextTime) {
  Extract({EmailPattern(), true});
  // The settings are written on close, so this comes before the reads and before the second
  // window, which can know the choice only from them.
  form.FormClose(&form);
  EXPECT_EQ(ReadSetting("ExtractMatching", "Pattern", "?"), std::string(kEmailPattern));
  EXPECT_EQ(ReadSetting("ExtractMatching", "IgnoreCase", "?"), "1");
  TFakeDialogs otherDialogs;
  TForm1 other{otherDialogs};
  otherDialogs.extractAnswers.push_back(std::nullopt);
  other.Extract().Run();
  ASSERT_EQ(otherDialogs.extractStarts.size(), 1u);
  EXPECT_EQ(otherDialogs.extractStarts[0], (TExtractChoice{EmailPattern(), true}));
}

TEST_F(MatchExtractTest, CtrlEAndTheListMenuOpenTheDialog) {
  // The key press goes through the real window, so it has to be on screen and the list focused
  // before Ctrl+E is sent.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ListBox1()->setFocus();
  dialogs.extractAnswers.push_back(TExtractChoice{"[0-9]", false});
  QTest::keyClick(form.ListBox1(), Qt::Key_E, Qt::ControlModifier);
  // No line of kLines holds a digit, so an empty list proves that the shortcut ran the whole
  // extraction and did not merely open the dialog.
  EXPECT_EQ(form.Lines().LineCount(), 0);
  QAction* entry = nullptr;
  for (QAction* action : form.TextMenu()->actions()) {
    if (action->text() == QString::fromUtf8("Извлечь совпадения...")) entry = action;
  }
  ASSERT_NE(entry, nullptr);
  dialogs.extractAnswers.push_back(std::nullopt);
  entry->trigger();
  // One start for the shortcut and one for the menu entry.
  EXPECT_EQ(dialogs.extractStarts.size(), 2u);
}

// The dialog itself, typed into: the figure follows the pattern, the ready one too, and a
// pattern that does not compile shows its error instead.
TEST_F(MatchExtractTest, TheDialogCountsAsTheUserTypes) {
  // The real dialog is built inside the hook because that is where the window's preview is at
  // hand. An ASSERT in here leaves the lambda, not the test.
  dialogs.whileExtractOpen = [&](const TChoicePreview<TExtractChoice>& preview) {
    const auto dialog = BuildExtractDialog({}, preview);
    auto* figure = dialog->findChild<TFigureLabel*>(QStringLiteral("ExtractFigure"));
    ASSERT_NE(figure, nullptr);
    TFigureWait wait;
    wait.Watch(*figure);
    auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("ExtractPattern"));
    QTest::keyClicks(pattern, "@");
    // Each "@" is a match of its own: two in the first line, one in the third and two in the last
    // make 5.
    EXPECT_EQ(wait.Final(), QString::fromUtf8("Получится строк: 5"));
    // Forgets the figures seen so far, so that the next Final() cannot be met by the one for the
    // earlier pattern.
    wait.figures.clear();
    dialog->findChild<QAbstractButton*>(QStringLiteral("ExtractEmail"))->click();
    EXPECT_EQ(wait.Final(), QString::fromUtf8("Получится строк: 4"));
    wait.figures.clear();
    pattern->setText("ab(c");
    EXPECT_EQ(wait.Final(),
              QString::fromUtf8("Регулярное выражение: ошибка у символа 5: missing closing "
                                "parenthesis."));
  };
  // The answer is Cancel, so whatever was typed in the hook is not extracted.
  dialogs.extractAnswers.push_back(std::nullopt);
  form.Extract().Run();
}

// Built without a preview, so the button is tested with no window or list behind it. It replaces
// the "old" text and leaves the ignore-case box ticked.
TEST(ExtractDialogTest, TheButtonPutsTheEmailPatternIntoTheField) {
  const auto dialog = BuildExtractDialog({"old", true});
  auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("ExtractPattern"));
  ASSERT_NE(pattern, nullptr);
  dialog->findChild<QAbstractButton*>(QStringLiteral("ExtractEmail"))->click();
  EXPECT_EQ(pattern->text(), EmailPattern());
  EXPECT_EQ(ExtractChoiceOf(*dialog), (TExtractChoice{EmailPattern(), true}));
}

}  // namespace
