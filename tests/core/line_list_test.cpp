#include "core/line_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "core/errors.h"
#include "core/work_progress.h"
#include "support/line_list_helpers.h"
#include "support/little_memory.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

struct TCountingObserver final : TLineListObserver {
  int resets = 0;
  std::vector<std::pair<int32_t, int32_t>> changes;
  void LinesReset() override { ++resets; }
  void LinesChanged(int32_t first, int32_t last) override { changes.emplace_back(first, last); }
};

TEST(LineListTest, GetLineOutsideTheListFailsWithTheIndex) {
  TLineList list;
  list.ReplaceAll({"A", "B", "C"});
  for (int32_t index : {-1, 3, INT32_MIN}) {
    try {
      list.GetLine(index);
      FAIL() << index;
    } catch (const EStringListError& error) {
      EXPECT_EQ(std::string(error.what()),
                "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  TLineList empty;
  EXPECT_THROW(empty.GetLine(0), EStringListError);
}

TEST(LineListTest, DeleteLineOutsideTheListDoesNothing) {
  TLineList list;
  list.DeleteLine(0);
  list.ReplaceAll({"A", "B", "C"});
  list.DeleteLine(-1);
  list.DeleteLine(3);
  EXPECT_EQ(Lines(list), (TStrings{"A", "B", "C"}));
  list.DeleteLine(0);
  EXPECT_EQ(Lines(list), (TStrings{"B", "C"}));
  EXPECT_EQ(list.GetLine(0), "B");
}

TEST(LineListTest, StoredTextEndsAtAZeroByte) {
  TLineList list;
  list.ReplaceAll({std::string_view("ab\0cd", 5), std::string_view("\0x", 2)});
  EXPECT_EQ(Lines(list), (TStrings{"ab", ""}));
  list.SetLine(1, std::string_view("xy\0z", 4));
  EXPECT_EQ(list.GetLine(1), "xy");
}

TEST(LineListTest, KeepsDuplicatesEmptyLinesAndHighBytes) {
  TLineList list;
  list.ReplaceAll({"", "\xFF\x98", "", "\xFF\x98"});
  EXPECT_EQ(Lines(list), (TStrings{"", "\xFF\x98", "", "\xFF\x98"}));
}

TEST(LineListTest, ObserversHearOnceForEachChange) {
  TLineList list;
  TCountingObserver observer;
  list.AddObserver(&observer);
  list.ReplaceAll({"a", "b", "c", "d"});
  EXPECT_EQ(observer.resets, 1);
  list.SetLine(2, "x");
  EXPECT_EQ(observer.changes, (std::vector<std::pair<int32_t, int32_t>>{{2, 2}}));
  list.RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line;
    pieces.part[1] = "!";
    pieces.count = 2;
    return pieces;
  });
  EXPECT_EQ(observer.changes.back(), (std::pair<int32_t, int32_t>{0, 3}));
  list.KeepLines([](int32_t index, std::string_view) { return index % 2 == 0; });
  EXPECT_EQ(observer.resets, 2);
  list.KeepLines([](int32_t, std::string_view) { return true; });
  EXPECT_EQ(observer.resets, 2) << "nothing removed, nothing to tell";
  list.Clear();
  EXPECT_EQ(observer.resets, 3);
  EXPECT_EQ(Lines(list), TStrings{});
  list.RemoveObserver(&observer);
}

TEST(LineListTest, KeepLinesSeesOriginalIndicesAndKeepsOrder) {
  TLineList list;
  list.ReplaceAll({"A", "B", "C", "D", "E"});
  std::vector<int32_t> seen;
  list.KeepLines([&](int32_t index, std::string_view line) {
    seen.push_back(index);
    return line != "B" && line != "C";
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Lines(list), (TStrings{"A", "D", "E"}));
}

TEST(LineListTest, RewriteJoinsPiecesAndKeepsPartsOfTheOldLine) {
  TLineList list;
  list.ReplaceAll({"abcdef", "", "xyz"});
  list.RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line.substr(line.size() / 2);  // a part of the old line
    pieces.count = 1;
    return pieces;
  });
  EXPECT_EQ(Lines(list), (TStrings{"def", "", "yz"}));
  list.RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = "<";
    pieces.part[1] = line;
    pieces.part[2] = ">";
    pieces.count = 3;
    return pieces;
  });
  EXPECT_EQ(Lines(list), (TStrings{"<def>", "<>", "<yz>"}));
}

// Many passes over a list bigger than one slab of the store: the text must survive every
// rewrite while the store frees and reuses the slabs behind it.
TEST(LineListTest, RepeatedRewritesOfABigListKeepEveryLine) {
  TLineList list;
  std::vector<std::string> lines;
  for (int i = 0; i < 400'000; ++i)
    lines.push_back("line " + std::to_string(i) + std::string(i % 300, 'x'));
  list.ReplaceAll(std::vector<std::string_view>(lines.begin(), lines.end()));
  for (int pass = 0; pass < 6; ++pass) {
    list.RewriteLines([&](std::string_view line) {
      TLinePieces pieces;
      pieces.part[0] = pass % 2 == 0 ? std::string_view("#") : std::string_view();
      pieces.part[1] = pass % 2 == 0 ? line : line.substr(1);
      pieces.count = 2;
      return pieces;
    });
    if (pass == 2) list.KeepLines([](int32_t index, std::string_view) { return index % 3 != 1; });
  }
  std::size_t expected = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 3 == 1) continue;
    ASSERT_EQ(list.GetLine(static_cast<int32_t>(expected)), lines[i]) << i;
    ++expected;
  }
  EXPECT_EQ(static_cast<std::size_t>(list.LineCount()), expected);
}

TEST(LineListTest, BlockLoaderFillsTheListFromOneBuffer) {
  TLineList list;
  list.ReplaceAll({"old"});
  TCountingObserver observer;
  list.AddObserver(&observer);
  {
    TLineList::TBlockLoader loader = list.BeginReplaceAll(7);
    std::memcpy(loader.Data(), "ab\ncd\n", 6);
    loader.Append(std::string_view(loader.Data(), 2));
    loader.Append(std::string_view(loader.Data() + 3, 2));
    loader.Append(std::string_view());
  }
  EXPECT_EQ(Lines(list), (TStrings{"ab", "cd", ""}));
  EXPECT_EQ(observer.resets, 1);
  list.RemoveObserver(&observer);
}

// Memory for the text block but not also for the line table: whichever of the two fails,
// the list keeps its lines and its observers hear nothing.
TEST(LineListTest, BlockLoaderThatCannotStartKeepsTheListAndTellsNobody) {
  if (!kAddressSpaceIsLimitable) GTEST_SKIP() << "address space cannot be limited here";
  constexpr std::size_t kBlock = std::size_t{256} << 20;
  TLineList list;
  list.ReplaceAll({"kept"});
  TCountingObserver observer;
  list.AddObserver(&observer);
  const int status = RunWithLittleMemory(kBlock + kBlock / 4, [&] {
    try {
      list.BeginReplaceAll(kBlock);
      return 2;
    } catch (const EOutOfResources&) {
    }
    return Lines(list) == TStrings{"kept"} && observer.resets == 0 ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  list.RemoveObserver(&observer);
}

// A copy shares the text of the list it came from: a pass over it must leave the bytes the
// two share alone, also where it would otherwise close up a cut in place.
TEST(LineListTest, PassesOverACopyLeaveTheOriginalAsItWas) {
  TLineList list;
  {
    TLineList::TBlockLoader loader = list.BeginReplaceAll(14);
    std::memcpy(loader.Data(), "abcdef\nghijkl\n", 14);
    loader.Append(std::string_view(loader.Data(), 6));
    loader.Append(std::string_view(loader.Data() + 7, 6));
  }
  std::unique_ptr<TLineList> copy = list.Copy();
  copy->RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line.substr(0, 1);
    pieces.part[1] = line.substr(3);
    pieces.count = 2;
    return pieces;
  });
  copy->KeepLines([](int32_t index, std::string_view) { return index == 0; });
  EXPECT_EQ(Lines(*copy), TStrings{"adef"});
  EXPECT_EQ(Lines(list), (TStrings{"abcdef", "ghijkl"}));

  TCountingObserver observer;
  list.AddObserver(&observer);
  list.SwapLines(*copy);
  EXPECT_EQ(observer.resets, 1);
  EXPECT_EQ(Lines(*copy), (TStrings{"abcdef", "ghijkl"}));
  copy.reset();  // gives back the block, which the list's new line must not need
  EXPECT_EQ(Lines(list), TStrings{"adef"});
  list.RemoveObserver(&observer);
}

// Runs a pass that the user cancels at its second report, which comes before the line at
// kUnitsPerReport is looked at.
void CancelAtTheSecondReport(const std::function<void()>& pass) {
  TWorkProgress progress;
  progress.SetReportHook([&] {
    if (progress.PerMille() > 0) progress.Cancel();
  });
  TWorkProgressScope scope(progress);
  EXPECT_THROW(pass(), TWorkCancelled);
}

// A cancel comes between two lines: the lines looked at so far are done, the others stay.
TEST(LineListTest, ACancelledPassKeepsTheLinesNotYetLookedAt) {
  const std::size_t count = kUnitsPerReport + 10;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(std::to_string(i));
  const std::vector<std::string_view> views(texts.begin(), texts.end());

  TLineList kept;
  kept.ReplaceAll(views);
  CancelAtTheSecondReport(
      [&] { kept.KeepLines([](int32_t index, std::string_view) { return index % 2 == 0; }); });
  ASSERT_EQ(kept.LineCount(), static_cast<int32_t>(kUnitsPerReport / 2 + 10));
  EXPECT_EQ(kept.GetLine(1), "2");
  EXPECT_EQ(kept.GetLine(kUnitsPerReport / 2), std::to_string(kUnitsPerReport));

  TLineList rewritten;
  rewritten.ReplaceAll(views);
  CancelAtTheSecondReport([&] {
    rewritten.RewriteLines([](std::string_view line) {
      TLinePieces pieces;
      pieces.part[0] = line;
      pieces.part[1] = ";";
      pieces.count = 2;
      return pieces;
    });
  });
  EXPECT_EQ(rewritten.GetLine(kUnitsPerReport - 1), std::to_string(kUnitsPerReport - 1) + ";");
  EXPECT_EQ(rewritten.GetLine(kUnitsPerReport), std::to_string(kUnitsPerReport));
}

TEST(LineListTest, OutOfResourcesIsAnOutOfMemoryError) {
  const EOutOfResources error(kUnableToInsertLine);
  const EOutOfMemory& outOfMemory = error;
  const EHeapException& heap = outOfMemory;
  const Exception& base = heap;
  EXPECT_STREQ(base.what(), "Unable to insert a line");
}

// Versions of one store are changed by one thread at a time: another thread takes the store
// over first; one that does not is stopped in the builds that check.
TEST(TextStoreThreadTest, AnotherThreadChangesVersionsOnlyOnceItHasTakenTheStoreOver) {
  TLineList list;
  SetLines(list, {"a", "b", "c"});
  std::thread([&list] {
    const TTextStore::TChangingThread changingHere(list.Store());
    std::unique_ptr<TLineList> copy = list.Copy();
    copy->SetLine(0, "changed");
    list.SwapLines(*copy);
  }).join();
  EXPECT_EQ(Lines(list), (TStrings{"changed", "b", "c"}));
  list.SetLine(1, "back on the first thread");
  EXPECT_EQ(list.GetLine(1), "back on the first thread");

  if (!TTextStore::kChecksThreads) GTEST_SKIP() << "this build does not check threads";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([&list] { list.SetLine(2, "raced"); }).join(), "does not own it");
  EXPECT_DEATH(std::thread([&list] { (void)list.Copy(); }).join(), "does not own it");
}

}  // namespace
