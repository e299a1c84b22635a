// "Сортировка и списки" run through the window: each operation against the catalogue's own run
// over a copy of the same lines, and what leaves the list as it was.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QStringEncoder>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/operation_catalogue.h"
#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"
#include "text/case_fold.h"
#include "text/encodings.h"
#include "text/list_file.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// encode() gives a lazy result object, and the QByteArray around it is what makes the bytes while
// the encoder is still alive. A Cyrillic letter becomes one byte, so "ель" takes 3 bytes here and
// 6 as UTF-8.
std::string Windows1251(const char* utf8) {
  QStringEncoder encoder("windows-1251");
  return QByteArray(encoder.encode(QString::fromUtf8(utf8))).toStdString();
}

TStrings Windows1251Lines(std::initializer_list<const char*> lines) {
  TStrings encoded;
  for (const char* line : lines) encoded.push_back(Windows1251(line));
  return encoded;
}

// Cyrillic lines with ё and е, equal lines, lines that differ only in case, numbers.
const TStrings kLines =
    Windows1251Lines({"ель", "ёж", "Ель", "яблоко", "Ёж", "файл10", "файл2", "10 шт", "-3 шт",
                      "2.5 шт", "ель", "", "Apple", "apple", "Яблоко"});
// Counted from zero: "ель", "ёж" and "Ель" stand before it. It is also a line of the list file, so
// subtracting that list can take the marked line away, while "Яблоко" at the end of kLines differs
// from it only in case.
constexpr int32_t kMarked = 3;  // "яблоко"

// Gives each test a window that already holds kLines and a second list on disk. The members are
// public because the lambdas of TUnchangedCase work on the fixture from outside the class.
class ListSortsTest : public testing::Test {
 public:
  // "яблоко" and "apple" equal lines of kLines byte for byte, but "ЕЛЬ" equals "ель" and "Ель"
  // only when case is ignored. So a comparison that kept case and one that did not would leave
  // different lists.
  ListSortsTest() {
    SetLines(ShownList(form), kLines);
    WriteBytes(ListFile(), Windows1251("ЕЛЬ\r\nяблоко\r\napple\r\n"));
  }

  // The space in the name is deliberate test data: the command expected for this path has it in
  // single quotes.
  std::string ListFile() const { return folder.Path("other list.txt"); }
  // Compares the whole text and takes the first match. It returns a value, so it cannot use
  // ASSERT_*, and a missing entry is reported by ADD_FAILURE with a null result.
  QAction* MenuEntry(const char* text) {
    for (QAction* action : MenuItems(*form.TextMenu())) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    ADD_FAILURE() << "no menu entry " << text;
    return nullptr;
  }
  // std::get throws if the variant holds something other than a string, so a session that has no
  // command text fails the test here.
  std::string Command() const { return std::get<std::string>(form.SessionCommandText()); }

  TTemporaryFolder folder;
  // Declared before the form, which is built on a reference to it. Members are destroyed in
  // reverse order, so the dialogs outlive the form; keep the two in this order.
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

// One row drives both sides of the comparison: the choice and id set up the catalogue's own run,
// while the entry and the queued answers drive the window.
struct TSortsCase {
  const char* name;
  const char* entry;                  // the menu's entry
  std::optional<TSortChoice> choice;  // the sort dialog's answer, for a sort
  bool asksForList;
  TOperationId id;  // what the catalogue runs
  // Only the part after "-o OUTPUT"; where a list is asked for, the test adds its quoted path.
  const char* command;
};

class ListSortsCaseTest : public ListSortsTest, public testing::WithParamInterface<TSortsCase> {};

// The expected lines come from RunOperation on a separate list, not from a written-out result, so
// the test holds the window to the catalogue rather than to a fixed sort order. The command text
// is what is spelled out by hand.
TEST_P(ListSortsCaseTest, RunsAsTheCatalogueInOneStepThatTheCommandNames) {
  const TSortsCase& c = GetParam();
  // A ticked box counts only if the operation allows it. In "number_reversed" the box is ticked,
  // yet the command expected is "--reverse --sort-numeric" with no "--ignore-case".
  const bool ignoreCase = c.choice && c.choice->ignoreCase && OperationOf(c.id).mayIgnoreCase;
  TStageOptions options = StageOptionsOf(DefaultEncoding(), ignoreCase);
  options.reverse = c.choice && c.choice->reverse;
  options.readList = ListReaderFor(DefaultEncoding(), DefaultEncoding(), DefaultEncoding());
  TLineList expected;
  SetLines(expected, kLines);
  RunOperation(expected, c.id, {c.asksForList ? ListFile() : ""}, options);

  // Answers are queued before the entry is triggered, because the dialog is asked for during
  // trigger(). The checks follow directly after it, so the work has to be finished when trigger()
  // returns.
  if (c.choice) dialogs.sortAnswers.push_back(c.choice);
  if (c.asksForList) dialogs.fileAnswers.push_back(ListFile());
  ShownList(form).MarkLine(kMarked);
  MenuEntry(c.entry)->trigger();

  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(Lines(form.Lines()), Lines(expected));
  // Guards the comparison above: without it, a row whose operation changed nothing in either list
  // would pass.
  EXPECT_NE(Lines(form.Lines()), kLines);
  // Negative when no line is marked, as when the operation removed the marked one. Otherwise the
  // index may have moved, so the text at it is compared and not the index.
  const int32_t marked = ShownList(form).MarkedLine();
  if (marked >= 0) {
    EXPECT_EQ(Lines(form.Lines())[static_cast<std::size_t>(marked)], kLines[kMarked])
        << "the selection follows its line";
  }
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  // For "subtract" this ends in "--subtract" followed by the list's path in single quotes; a sort
  // ends at its own flag.
  std::string command = std::string("vellumtrim-batch INPUT -o OUTPUT ") + c.command;
  if (c.asksForList) command += " '" + ListFile() + "'";
  EXPECT_EQ(Command(), command);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), kLines);
}

// Written with three full stops, as MenuEntry compares the whole text and a single ellipsis
// character would not match.
constexpr const char* kSortEntry = "Сортировать...";

// The row's name becomes part of the test's name, so it must be unique and made of ASCII letters,
// digits and underscores. Reversing is an option and keeps the operation's id, while each sort
// order has an id of its own.
INSTANTIATE_TEST_SUITE_P(
    Operations, ListSortsCaseTest,
    testing::Values(
        TSortsCase{"language", kSortEntry, TSortChoice{TSortOrder::Language, false, false}, false,
                   TOperationId::SortLines, "--sort"},
        TSortsCase{"language_reversed_in_any_case", kSortEntry,
                   TSortChoice{TSortOrder::Language, true, true}, false, TOperationId::SortLines,
                   "--ignore-case --reverse --sort"},
        TSortsCase{"bytes_in_any_case", kSortEntry, TSortChoice{TSortOrder::Bytes, false, true},
                   false, TOperationId::SortLinesByBytes, "--ignore-case --sort-bytes"},
        // A number knows no letter case: the box is left out of the step.
        TSortsCase{"number_reversed", kSortEntry, TSortChoice{TSortOrder::Number, true, true},
                   false, TOperationId::SortLinesByNumber, "--reverse --sort-numeric"},
        TSortsCase{"natural", kSortEntry, TSortChoice{TSortOrder::Natural, false, false}, false,
                   TOperationId::SortLinesNaturally, "--sort-natural"},
        TSortsCase{"delete_duplicates", "Удалить повторяющиеся строки", std::nullopt, false,
                   TOperationId::DeleteDuplicateLines, "--delete-duplicates"},
        TSortsCase{"subtract", "Вычесть список...", std::nullopt, true, TOperationId::SubtractList,
                   "--subtract"},
        TSortsCase{"intersect", "Оставить общие...", std::nullopt, true,
                   TOperationId::IntersectList, "--intersect"}),
    [](const testing::TestParamInfo<TSortsCase>& info) { return info.param.name; });

// Follows one choice through two stores: first within the same window, where a cancelled second
// dialog shows what it started on, then through the settings file into a new window.
TEST_F(ListSortsTest, TheSortDialogsLastChoiceIsWrittenOnCloseAndOffersItselfNextTime) {
  const TSortChoice choice{TSortOrder::Natural, true, false};
  dialogs.sortAnswers.push_back(choice);
  form.Sorts().Sort();
  dialogs.sortAnswers.push_back(std::nullopt);
  form.Sorts().Sort();
  ASSERT_EQ(dialogs.sortStarts.size(), 2u);
  // Nothing has been saved yet, so the first dialog starts on the default choice.
  EXPECT_EQ(dialogs.sortStarts[0], TSortChoice{});
  EXPECT_EQ(dialogs.sortStarts[1], choice);

  // Closing writes the settings, so the reads must come after it. "?" is the fallback given to
  // ReadSetting and would show that a key was not written.
  form.FormClose(&form);
  EXPECT_EQ(ReadSetting("Sort", "Order", "?"), "Natural");
  EXPECT_EQ(ReadSetting("Sort", "Reverse", "?"), "1");
  EXPECT_EQ(ReadSetting("Sort", "IgnoreCase", "?"), "0");
  TFakeDialogs otherDialogs;
  // A second window with dialogs of its own shares no memory with the first, so the choice it
  // offers can only come from the settings.
  TForm1 other{otherDialogs};
  otherDialogs.sortAnswers.push_back(std::nullopt);
  other.Sorts().Sort();
  ASSERT_EQ(otherDialogs.sortStarts.size(), 1u);
  EXPECT_EQ(otherDialogs.sortStarts[0], choice);
}

// The settings are written after the fixture has built the form, so this also needs the form to
// read them no earlier than the first Sort(). Only the unknown order falls back: IgnoreCase keeps
// its "1", and the absent Reverse is false.
TEST_F(ListSortsTest, AnUnknownOrderInTheSettingsFileIsTheLanguagesAlphabet) {
  WriteSetting("Sort", "Order", "Shuffled");
  WriteSetting("Sort", "IgnoreCase", "1");
  dialogs.sortAnswers.push_back(std::nullopt);
  form.Sorts().Sort();
  ASSERT_EQ(dialogs.sortStarts.size(), 1u);
  EXPECT_EQ(dialogs.sortStarts[0], (TSortChoice{TSortOrder::Language, false, true}));
}

TEST_F(ListSortsTest, AClosedWindowWhoseSortDialogWasNotUsedWritesNoSection) {
  form.FormClose(&form);
  EXPECT_EQ(ReadSetting("Sort", "Order", "?"), "?");
}

// Cancel (the progress dialog's button, or Escape) at the work's first report.
void CancelAtFirstReport(TForm1& form) {
  // Must be set before the work starts. The lambda is mutable because it keeps its own flag
  // between calls, and that flag makes later reports do nothing, so Cancel() is called once. The
  // form is held by reference.
  form.Work().Runner().SetScript([&form, cancelled = false]() mutable {
    if (cancelled) return;
    cancelled = true;
    form.Work().Runner().Cancel();
  });
}

// What leaves the list, its undo history and the session as they were.
struct TUnchangedCase {
  const char* name;
  std::function<void(ListSortsTest&, TFakeDialogs&, TTemporaryFolder&)> run;
  std::size_t errors;  // error boxes shown
};

class ListSortsUnchangedTest : public ListSortsTest,
                               public testing::WithParamInterface<TUnchangedCase> {};

// The mark is set first so that a moved or lost selection would show. The bare command at the end
// means that a step given up or failed leaves no trace in the session.
TEST_P(ListSortsUnchangedTest, LeavesTheList) {
  ShownList(form).MarkLine(kMarked);
  GetParam().run(*this, dialogs, folder);
  EXPECT_EQ(Lines(form.Lines()), kLines);
  EXPECT_EQ(ShownList(form).MarkedLine(), kMarked);
  EXPECT_EQ(form.Work().History().UndoCount(), 0u);
  EXPECT_EQ(dialogs.Errors().size(), GetParam().errors);
  EXPECT_EQ(Command(), "vellumtrim-batch INPUT -o OUTPUT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSortsUnchangedTest,
    testing::Values(
        TUnchangedCase{"sort_dialog_cancelled",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder&) {
                         dialogs.sortAnswers.push_back(std::nullopt);
                         self.MenuEntry(kSortEntry)->trigger();
                       },
                       0},
        TUnchangedCase{"open_dialog_cancelled",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder&) {
                         dialogs.fileAnswers.push_back(std::nullopt);
                         self.MenuEntry("Вычесть список...")->trigger();
                       },
                       0},
        TUnchangedCase{"sort_cancelled",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder&) {
                         CancelAtFirstReport(self.form);
                         // The dialog is accepted here, so the sort does start and it is the
                         // script that stops it. Cancelling counts as no error, hence 0 boxes.
                         dialogs.sortAnswers.push_back(TSortChoice{});
                         self.MenuEntry(kSortEntry)->trigger();
                       },
                       0},
        TUnchangedCase{"subtract_cancelled",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder&) {
                         CancelAtFirstReport(self.form);
                         dialogs.fileAnswers.push_back(self.ListFile());
                         self.MenuEntry("Вычесть список...")->trigger();
                       },
                       0},
        TUnchangedCase{"missing_list",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder& folder) {
                         // No file of this name is created, so the choice is made but reading the
                         // list fails with one error box.
                         dialogs.fileAnswers.push_back(folder.Path("missing.txt"));
                         self.MenuEntry("Вычесть список...")->trigger();
                       },
                       1},
        TUnchangedCase{"folder_as_list",
                       [](ListSortsTest& self, TFakeDialogs& dialogs, TTemporaryFolder& folder) {
                         dialogs.fileAnswers.push_back(folder.Path(""));
                         self.MenuEntry("Оставить общие...")->trigger();
                       },
                       1}),
    [](const testing::TestParamInfo<TUnchangedCase>& info) { return info.param.name; });

// The dialog itself: it shows the choice it starts on, and a click of another order or box
// is the choice it gives.
TEST(SortDialogTest, GivesTheChoiceItsButtonsShow) {
  // The three starts use different orders and set each box once, so a box mixed up with the other
  // would show. The bytes order is reached by a click further down.
  for (const TSortChoice& start : {TSortChoice{TSortOrder::Language, false, false},
                                   TSortChoice{TSortOrder::Number, true, false},
                                   TSortChoice{TSortOrder::Natural, false, true}}) {
    const auto dialog = BuildSortDialog(start);
    EXPECT_EQ(SortChoiceOf(*dialog), start);
  }
  const auto dialog = BuildSortDialog({});
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortNatural"))->click();
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortReverse"))->click();
  EXPECT_EQ(SortChoiceOf(*dialog), (TSortChoice{TSortOrder::Natural, true, false}));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortBytes"))->click();
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortIgnoreCase"))->click();
  // Choosing another order leaves the boxes alone: Reverse is still on from the click made under
  // the natural order.
  EXPECT_EQ(SortChoiceOf(*dialog), (TSortChoice{TSortOrder::Bytes, true, true}));
  // A number knows no letter case: the box is off while that order is chosen.
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortNumber"))->click();
  EXPECT_EQ(SortChoiceOf(*dialog), (TSortChoice{TSortOrder::Number, true, false}));
  dialog->findChild<QAbstractButton*>(QStringLiteral("SortLanguage"))->click();
  // Ignore-case is true again without another click, so the number order hides the tick from the
  // choice but does not clear it.
  EXPECT_EQ(SortChoiceOf(*dialog), (TSortChoice{TSortOrder::Language, true, true}));
}

}  // namespace
