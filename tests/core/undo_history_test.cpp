#include "core/undo_history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <functional>
#include <string>

#include "core/operation_catalogue.h"
#include "support/line_list_helpers.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

struct TResetCounter final : TLineListObserver {
  int resets = 0;
  void LinesReset() override { ++resets; }
  void LinesChanged(int32_t, int32_t) override {}
};

// A change made as the window makes it: over a copy, which then replaces the list's lines.
void Change(TUndoHistory& history, const TLineList& list,
            const std::function<void(TLineList&)>& change) {
  std::unique_ptr<TLineList> copy = list.Copy();
  change(*copy);
  history.Commit(history.Prepare(std::move(copy)));
}

TEST(UndoHistoryTest, UndoAndRedoSwapTheLinesWithOneResetEach) {
  TLineList list;
  list.ReplaceAll({"a", "b", "c"});
  TUndoHistory history(list);
  Change(history, list, [](TLineList& lines) {
    RunOperation(lines, TOperationId::DeleteEveryNthLine, {"2", "1"});
  });
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {";"}); });
  EXPECT_EQ(Lines(list), (TStrings{"a;", "c;"}));

  TResetCounter counter;
  list.AddObserver(&counter);
  history.Undo();
  EXPECT_EQ(Lines(list), (TStrings{"a", "c"}));
  history.Undo();
  EXPECT_EQ(Lines(list), (TStrings{"a", "b", "c"}));
  EXPECT_EQ(counter.resets, 2);
  EXPECT_FALSE(history.CanUndo());
  history.Undo();  // nothing left: nothing happens
  EXPECT_EQ(counter.resets, 2);

  history.Redo();
  EXPECT_EQ(Lines(list), (TStrings{"a", "c"}));
  // A new change after an undo drops what could have been redone.
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::PrependToEachLine, {"#"}); });
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.UndoCount(), 2u);
  history.Undo();
  EXPECT_EQ(Lines(list), (TStrings{"a", "c"}));
  list.RemoveObserver(&counter);
}

// A note goes with its lines: a load brings its own, a change keeps the note of the lines it
// changes, and undo and redo bring each version's note back with it, already in place when
// the list's observers hear of the new lines.
TEST(UndoHistoryTest, EachVersionsNoteGoesWithItsLines) {
  TLineList list;
  TUndoHistory history(list);
  const auto note = [&history] {
    const auto* text = std::any_cast<std::string>(&history.Note());
    return text != nullptr ? *text : std::string("(none)");
  };
  const auto load = [&](std::string_view line, std::string loadedNote) {
    std::unique_ptr<TLineList> version = list.NewVersion();
    version->ReplaceAll({line});
    history.Commit(history.Prepare(std::move(version), std::move(loadedNote)));
  };
  struct TNoteAtReset final : TLineListObserver {
    std::function<std::string()> note;
    std::vector<std::string> heard;
    void LinesReset() override { heard.push_back(note()); }
    void LinesChanged(int32_t, int32_t) override {}
  } observer;
  observer.note = note;
  list.AddObserver(&observer);

  EXPECT_EQ(note(), "(none)");
  load("first", "one");
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {";"}); });
  load("second", "two");
  EXPECT_EQ(note(), "two");
  history.Undo();
  EXPECT_EQ(Lines(list), TStrings{"first;"});
  EXPECT_EQ(note(), "one");
  history.Undo();
  history.Undo();
  EXPECT_EQ(Lines(list), TStrings{});
  EXPECT_EQ(note(), "(none)");
  history.Redo();
  history.Redo();
  EXPECT_EQ(note(), "one");
  history.Redo();
  EXPECT_EQ(Lines(list), TStrings{"second"});
  EXPECT_EQ(note(), "two");
  EXPECT_EQ(observer.heard,
            (TStrings{"one", "one", "two", "one", "one", "(none)", "one", "one", "two"}));
  list.RemoveObserver(&observer);
}

// Around a rewrite the marked row stays as it is at each undo and redo. Around a deletion the
// rows hold other lines: the lines come back with the line they had marked.
TEST(UndoHistoryTest, TheMarkStaysOnItsRowOrComesBackWithItsLines) {
  TLineList list;
  list.ReplaceAll({"a", "b", "c", "d"});
  TUndoHistory history(list);
  list.MarkLine(2);
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {";"}); });
  EXPECT_EQ(list.MarkedLine(), 2);
  list.MarkLine(3);
  history.Undo();
  EXPECT_EQ(list.MarkedLine(), 3);
  list.MarkLine(TLineList::kNoLine);
  history.Redo();
  EXPECT_EQ(list.MarkedLine(), TLineList::kNoLine);

  list.MarkLine(2);
  Change(history, list, [](TLineList& lines) {
    RunOperation(lines, TOperationId::DeleteEveryNthLine, {"2", "1"});
  });
  EXPECT_EQ(Lines(list), (TStrings{"a;", "c;"}));
  EXPECT_EQ(list.MarkedLine(), 1);
  list.MarkLine(0);
  history.Undo();
  EXPECT_EQ(list.MarkedLine(), 2) << "the mark the lines had when the deletion was made";
  list.MarkLine(1);
  history.Redo();
  EXPECT_EQ(list.MarkedLine(), 0) << "the mark the lines had when they were undone";
  history.Undo();
  EXPECT_EQ(list.MarkedLine(), 1);
}

// One line of 9 MiB has a text region of 10 MiB to itself and a line table of 2 MiB: every
// step that appends to it costs 12 MiB, as much as the list itself.
std::string BigLine() { return std::string(std::size_t{9} << 20, 'a'); }

TEST(UndoHistoryTest, TheBudgetDropsTheOldestSteps) {
  TLineList list;
  const std::string big = BigLine();
  list.ReplaceAll({big});
  TUndoHistory history(list, std::size_t{30} << 20);  // room for two steps
  for (int i = 0; i < 4; ++i) {
    Change(history, list,
           [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {"x"}); });
  }
  EXPECT_EQ(history.UndoCount(), 2u);
  history.Undo();
  history.Undo();
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(Lines(list), TStrings{big + "xx"});
  history.Redo();
  history.Redo();
  EXPECT_EQ(Lines(list), TStrings{big + "xxxx"});
}

// The change that empties or rewrites a list bigger than the budget keeps its step, and the
// older steps make room for it.
struct TBigChangeCase {
  const char* name;
  void (*change)(TLineList& lines);
};

class LastStepTest : public testing::TestWithParam<TBigChangeCase> {};

TEST_P(LastStepTest, IsKeptWhateverItsSizeAndTheOlderOnesGo) {
  TLineList list;
  const std::string big = BigLine();
  list.ReplaceAll({big, "small"});
  TUndoHistory history(list, std::size_t{16} << 20);  // less than two steps
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {"x"}); });
  Change(history, list,
         [](TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {"y"}); });
  EXPECT_EQ(history.UndoCount(), 1u) << "the older step is over the budget";
  Change(history, list, GetParam().change);
  EXPECT_EQ(history.UndoCount(), 1u);
  history.Undo();
  EXPECT_EQ(Lines(list), (TStrings{big + "xy", "smallxy"}));
  EXPECT_FALSE(history.CanUndo());
  history.Redo();
  TLineList expected;
  expected.ReplaceAll({big + "xy", "smallxy"});
  GetParam().change(expected);
  EXPECT_EQ(Lines(list), Lines(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastStepTest,
    testing::Values(TBigChangeCase{"clear", [](TLineList& lines) { lines.Clear(); }},
                    TBigChangeCase{"keep_nothing",
                                   [](TLineList& lines) {
                                     RunOperation(lines, TOperationId::KeepLinesContaining,
                                                  {"none"});
                                   }},
                    TBigChangeCase{"prepend",
                                   [](TLineList& lines) {
                                     RunOperation(lines, TOperationId::PrependToEachLine, {"#"});
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndoHistoryTest, TheDefaultBudgetIsAQuarterOfTheMemoryAndAtLeastTheFloor) {
  const auto quarter = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) / 4 *
                       static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(TUndoHistory::DefaultBudget(), std::max(TUndoHistory::kLeastBudget, quarter));
}

}  // namespace

// Redo steps give way to a change about to be made only for memory of their own, their
// tables and their text: what the shown lines or the undo steps hold too costs nothing to
// keep.
struct TRedoCase {
  const char* name;
  void (*change)(TLineList& lines);
  std::size_t least;
  bool givenUp;
};

class RedoGivesWayTest : public testing::TestWithParam<TRedoCase> {};

TEST_P(RedoGivesWayTest, OnlyForTextItHoldsAlone) {
  TLineList list;
  const std::string big = BigLine();
  list.ReplaceAll({big, "small"});
  TUndoHistory history(list);
  EXPECT_FALSE(history.GiveUpRedoHolding(0)) << "nothing to redo yet";
  Change(history, list, GetParam().change);
  const TStrings changed = Lines(list);
  history.Undo();
  EXPECT_EQ(history.GiveUpRedoHolding(GetParam().least), GetParam().givenUp);
  EXPECT_EQ(history.CanRedo(), !GetParam().givenUp);
  EXPECT_EQ(Lines(list), (TStrings{big, "small"})) << "the shown lines stay";
  history.Redo();
  EXPECT_EQ(Lines(list), GetParam().givenUp ? (TStrings{big, "small"}) : changed);
  history.Undo();
  EXPECT_EQ(Lines(list), (TStrings{big, "small"})) << "the undo step stays";
}

void AppendX(TLineList& lines) { RunOperation(lines, TOperationId::AppendToEachLine, {"x"}); }
void KeepSmall(TLineList& lines) {
  RunOperation(lines, TOperationId::KeepLinesContaining, {"small"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedoGivesWayTest,
    testing::Values(TRedoCase{"rewritten_text_of_its_own", AppendX, std::size_t{8} << 20, true},
                    TRedoCase{"less_than_asked", AppendX, std::size_t{64} << 20, false},
                    TRedoCase{"kept_lines_the_list_still_shows", KeepSmall, std::size_t{4} << 20,
                              false},
                    // A table takes a huge page at least.
                    TRedoCase{"a_table_of_its_own", KeepSmall, std::size_t{1} << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });
