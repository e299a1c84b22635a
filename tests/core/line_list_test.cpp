#include "core/line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "core/errors.h"
#include "core/line_matcher.h"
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
  const int status = RunWithLittleMemory(kBlock + kBlock / 16, [&] {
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

// A keep over a copy of a loaded file's lines searches the text whole: a hit counts only when
// it lies within one line, not across a line end. The selection goes with its line.
TEST(LineListTest, KeepOverALoadedTextFindsHitsWithinOneLineOnly) {
  const std::string text = "ab\r\ncd\n\nab\rxab\r\n";
  const std::pair<std::size_t, std::size_t> places[] = {{0, 2}, {4, 2}, {7, 0}, {8, 2}, {11, 3}};
  struct TCase {
    const char* marker;
    TStrings kept;
    int32_t marked;  // where the mark on "ab", the fourth line, ends
  };
  const TCase cases[] = {
      {"b", {"ab", "ab", "xab"}, 1},       {"ab", {"ab", "ab", "xab"}, 1},
      {"xa", {"xab"}, TLineList::kNoLine}, {"d", {"cd"}, TLineList::kNoLine},
      {"b\r", {}, TLineList::kNoLine},     {"d\n\na", {}, TLineList::kNoLine},
      {"\rx", {}, TLineList::kNoLine},
  };
  for (const TCase& c : cases) {
    TLineList list;
    {
      TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
      std::memcpy(loader.Data(), text.data(), text.size());
      for (const auto& [offset, length] : places) {
        loader.Append(std::string_view(loader.Data() + offset, length));
      }
    }
    list.MarkLine(3);
    const std::unique_ptr<TLineList> copy = list.Copy();
    copy->KeepLinesHolding(c.marker);
    EXPECT_EQ(Lines(*copy), c.kept) << c.marker;
    EXPECT_EQ(copy->MarkedLine(), c.marked) << c.marker;
    EXPECT_EQ(Lines(list), (TStrings{"ab", "cd", "", "ab", "xab"}));
  }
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

// The same for a copy of a file's lines, whose rewrite writes the new lines into one block:
// the lines done are new and the others old, the list copied from stays as it was, and the
// mark stays on its row.
TEST(LineListTest, ACancelledRewriteOfALoadedCopyKeepsTheLinesNotYetLookedAt) {
  const std::size_t count = kUnitsPerReport + 10;
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = std::to_string(i);
    places.emplace_back(text.size(), line.size());
    text += line + "\r\n";
  }
  TLineList loaded;
  {
    TLineList::TBlockLoader loader = loaded.BeginReplaceAll(text.size());
    std::memcpy(loader.Data(), text.data(), text.size());
    for (const auto& [offset, length] : places) {
      loader.Append(std::string_view(loader.Data() + offset, length));
    }
  }
  const auto appendSemicolon = [](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line;
    pieces.part[1] = ";";
    pieces.count = 2;
    return pieces;
  };
  loaded.MarkLine(static_cast<int32_t>(count - 1));
  const std::unique_ptr<TLineList> cancelled = loaded.Copy();
  CancelAtTheSecondReport([&] { cancelled->RewriteLines(appendSemicolon); });
  ASSERT_EQ(cancelled->LineCount(), static_cast<int32_t>(count));
  EXPECT_EQ(cancelled->GetLine(0), "0;");
  EXPECT_EQ(cancelled->GetLine(kUnitsPerReport - 1), std::to_string(kUnitsPerReport - 1) + ";");
  EXPECT_EQ(cancelled->GetLine(kUnitsPerReport), std::to_string(kUnitsPerReport));
  EXPECT_EQ(cancelled->MarkedLine(), static_cast<int32_t>(count - 1));

  const std::unique_ptr<TLineList> finished = loaded.Copy();
  finished->RewriteLines(appendSemicolon);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(finished->GetLine(static_cast<int32_t>(i)), std::to_string(i) + ";") << i;
  }
  EXPECT_EQ(finished->MarkedLine(), static_cast<int32_t>(count - 1));
  // Its lines, held by their starts in turn, go on through further passes.
  const std::unique_ptr<TLineList> kept = finished->Copy();
  kept->KeepLinesHolding("9;");
  EXPECT_EQ(kept->GetLine(0), "9;");
  EXPECT_EQ(kept->MarkedLine(), TLineList::kNoLine);
  EXPECT_EQ(loaded.GetLine(0), "0");
  EXPECT_EQ(loaded.LineCount(), static_cast<int32_t>(count));
}

// Lines of `count` numbers, "0" to "count - 1", loaded as a file is: held by their starts.
void LoadNumbers(TLineList& list, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t end = text.find('\n', offset);
    loader.Append(std::string_view(loader.Data() + offset, end - offset));
    offset = end + 1;
  }
}

TLinePieces Joined(std::string_view a, std::string_view b) {
  TLinePieces pieces;
  pieces.part[0] = a;
  pieces.part[1] = b;
  pieces.count = 2;
  return pieces;
}

// However a rewrite goes, through a block of new text or line by line, and whatever the list
// holds, its rule is asked once for each line, in order, and what it gives is what the line
// becomes: a rule may count, or draw on a source that gives each answer once.
struct TAskedOnceCase {
  const char* name;
  bool loaded;  // held by their starts, as a file's lines are
  bool copy;
  bool cut;  // keeps a part of the old line, which a pass does line by line
};

class AskedOnceTest : public testing::TestWithParam<TAskedOnceCase> {};

TEST_P(AskedOnceTest, ARewriteAsksItsRuleOnceForEachLine) {
  const TStrings lines{"", "", "abc", "", "defg", "hi"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  TLineList list;
  if (GetParam().loaded) {
    TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
    std::memcpy(loader.Data(), text.data(), text.size());
    std::size_t offset = 0;
    for (const std::string& line : lines) {
      loader.Append(std::string_view(loader.Data() + offset, line.size()));
      offset += line.size() + 1;
    }
  } else {
    SetLines(list, lines);
  }
  std::unique_ptr<TLineList> copy = GetParam().copy ? list.Copy() : nullptr;
  TLineList& target = copy != nullptr ? *copy : list;
  TStrings asked;
  std::vector<std::string> numbers;
  numbers.reserve(lines.size());  // the pieces point into them
  target.RewriteLines([&](std::string_view line) {
    asked.emplace_back(line);
    TLinePieces pieces;
    if (GetParam().cut) {
      pieces.part[0] = line.substr(line.empty() ? 0 : 1);
      pieces.count = 1;
    } else {
      numbers.push_back(std::to_string(asked.size()));
      pieces = Joined(numbers.back(), line);
    }
    return pieces;
  });
  EXPECT_EQ(asked, lines);
  if (GetParam().cut) {
    EXPECT_EQ(Lines(target), (TStrings{"", "", "bc", "", "efg", "i"}));
  } else {
    EXPECT_EQ(Lines(target), (TStrings{"1", "2", "3abc", "4", "5defg", "6hi"}));
  }
  EXPECT_EQ(Lines(list), GetParam().copy ? lines : Lines(target));
}

INSTANTIATE_TEST_SUITE_P(Lists, AskedOnceTest,
                         testing::Values(TAskedOnceCase{"LoadedCopyInABlock", true, true, false},
                                         TAskedOnceCase{"LoadedCopyLineByLine", true, true, true},
                                         TAskedOnceCase{"LoadedList", true, false, false},
                                         TAskedOnceCase{"LoadedListCut", true, false, true},
                                         TAskedOnceCase{"StoredCopy", false, true, false},
                                         TAskedOnceCase{"StoredList", false, false, true}),
                         [](const testing::TestParamInfo<TAskedOnceCase>& info) {
                           return std::string(info.param.name);
                         });

// The text of a version given up whole is kept, and the next rewrite writes over it: what the
// old text left there must not show. A version given up while another still holds some of
// its lines leaves no spare, and a spare given back is gone.
TEST(LineListTest, TheTextOfAVersionGivenUpWholeServesTheNextRewrite) {
  constexpr std::size_t kCount = 5000;
  TLineList loaded;
  LoadNumbers(loaded, kCount);
  const auto rewritten = [&](std::string_view added, bool before) {
    std::unique_ptr<TLineList> copy = loaded.Copy();
    copy->RewriteLines(
        [&](std::string_view line) { return before ? Joined(added, line) : Joined(line, added); });
    return copy;
  };
  std::unique_ptr<TLineList> first = rewritten("; and a long tail", false);
  EXPECT_EQ(loaded.Store().SpareBytes(), 0u);
  first.reset();
  EXPECT_GT(loaded.Store().SpareBytes(), 0u);

  std::unique_ptr<TLineList> second = rewritten("#", true);
  EXPECT_EQ(loaded.Store().SpareBytes(), 0u);
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(second->GetLine(static_cast<int32_t>(i)), std::string("#").append(std::to_string(i)))
        << i;
  }
  const std::unique_ptr<TLineList> kept = second->Copy();
  kept->KeepLinesHolding("#4999");
  second.reset();
  EXPECT_EQ(loaded.Store().SpareBytes(), 0u);
  EXPECT_EQ(Lines(*kept), TStrings{"#4999"});

  rewritten(";", false).reset();
  EXPECT_GT(loaded.Store().SpareBytes(), 0u);
  loaded.GiveBackSpareMemory();
  EXPECT_EQ(loaded.Store().SpareBytes(), 0u);
  EXPECT_EQ(loaded.GetLine(kCount - 1), std::to_string(kCount - 1));
}

// A filter writes no text: the table of the lines it keeps comes from the spare, and leaves
// the rest of it to the next rewrite, which must not write over that table.
TEST(LineListTest, AFilterTakesItsTableFromTheSpare) {
  constexpr std::size_t kCount = 400'000;
  TLineList loaded;
  LoadNumbers(loaded, kCount);
  const auto rewritten = [&](std::string_view added) {
    std::unique_ptr<TLineList> copy = loaded.Copy();
    copy->RewriteLines([&](std::string_view line) { return Joined(line, added); });
    return copy;
  };
  rewritten("; and a long tail").reset();
  const std::size_t spare = loaded.Store().SpareBytes();
  ASSERT_GT(spare, kCount * sizeof(TLineRecord));

  const std::unique_ptr<TLineList> filtered = loaded.Copy();
  filtered->KeepLinesMatching(*MarkerMatcher("7"), true);
  EXPECT_LT(loaded.Store().SpareBytes(), spare);
  EXPECT_GT(loaded.Store().SpareBytes(), 0u);
  const std::unique_ptr<TLineList> next = rewritten("; written where the spare was");

  TStrings expected;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (std::to_string(i).find('7') == std::string::npos) expected.push_back(std::to_string(i));
  }
  EXPECT_TRUE(Lines(*filtered) == expected) << Lines(*filtered).size() << " lines";
  EXPECT_EQ(next->GetLine(kCount - 1),
            std::to_string(kCount - 1) + "; written where the spare was");
}

// The spare is address space that a change may need: when nothing else can be mapped, it goes
// back to the system first, whether the change wants room for text or a table of lines.
TEST(LineListTest, ASpareInTheWayOfNewMemoryGoesFirst) {
  if (!kAddressSpaceIsLimitable) GTEST_SKIP() << "address space cannot be limited here";
  constexpr std::size_t kLimit = TTextStore::kSlabBytes / 2;
  TLineList list;
  LoadNumbers(list, kLimit / 16 + 1);  // a table of records of these takes more than the limit
  {
    // A version whose text fills two slabs, given up whole.
    constexpr std::size_t kLine = std::size_t{1} << 20;
    constexpr std::size_t kText = TTextStore::kSlabBytes + 2 * kLine;
    std::unique_ptr<TLineList> version = list.NewVersion();
    TLineList::TBlockLoader loader = version->BeginReplaceAll(kText);
    std::memset(loader.Data(), 'x', kText);
    for (std::size_t offset = 0; offset < kText; offset += kLine) {
      loader.Data()[offset + kLine - 1] = '\n';
      loader.Append(std::string_view(loader.Data() + offset, kLine - 1));
    }
    loader.Finish();
  }
  ASSERT_GT(list.Store().SpareBytes(), TTextStore::kSlabBytes);
  const std::pair<const char*, std::function<bool()>> changes[] = {
      {"a slab for a new line",
       [&] {
         const std::unique_ptr<TLineList> other = list.NewVersion();
         SetLines(*other, {"new"});
         return other->GetLine(0) == "new";
       }},
      {"a table for a copy's lines",
       [&] {
         const std::unique_ptr<TLineList> copy = list.Copy();
         copy->DeleteLine(0);
         return copy->GetLine(0) == "1";
       }},
  };
  for (const auto& [name, change] : changes) {
    const int status = RunWithLittleMemory(kLimit, [&] {
      try {
        if (!change()) return 3;
      } catch (const EOutOfResources&) {
        return 2;
      }
      return list.Store().SpareBytes() == 0 ? 0 : 4;
    });
    EXPECT_EQ(status, 0) << name;
  }
}

// A copy reads its list's table until it first changes: every change, a cancelled pass
// included, leaves the list as it was.
TEST(LineListTest, ChangesOfACopyLeaveItsListAsItWas) {
  const std::size_t count = kUnitsPerReport + 10;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(std::to_string(i));
  TLineList list;
  list.ReplaceAll(std::vector<std::string_view>(texts.begin(), texts.end()));

  const std::unique_ptr<TLineList> kept = list.Copy();
  CancelAtTheSecondReport(
      [&] { kept->KeepLines([](int32_t index, std::string_view) { return index % 2 == 0; }); });
  ASSERT_EQ(kept->LineCount(), static_cast<int32_t>(kUnitsPerReport / 2 + 10));
  EXPECT_EQ(kept->GetLine(1), "2");
  EXPECT_EQ(kept->GetLine(kUnitsPerReport / 2), std::to_string(kUnitsPerReport));

  const std::unique_ptr<TLineList> rewritten = list.Copy();
  CancelAtTheSecondReport([&] {
    rewritten->RewriteLines([](std::string_view line) {
      TLinePieces pieces;
      pieces.part[0] = line;
      pieces.part[1] = ";";
      pieces.count = 2;
      return pieces;
    });
  });
  EXPECT_EQ(rewritten->GetLine(0), "0;");
  EXPECT_EQ(rewritten->GetLine(kUnitsPerReport), std::to_string(kUnitsPerReport));

  const std::unique_ptr<TLineList> edited = list.Copy();
  edited->SetLine(0, "first");
  edited->DeleteLine(1);
  edited->DeleteLine(static_cast<int32_t>(count));  // outside: nothing
  EXPECT_EQ(edited->LineCount(), static_cast<int32_t>(count - 1));
  EXPECT_EQ(edited->GetLine(0), "first");
  EXPECT_EQ(edited->GetLine(1), "2");

  const std::unique_ptr<TLineList> copyOfCopy = edited->Copy();
  copyOfCopy->Clear();
  EXPECT_EQ(edited->LineCount(), static_cast<int32_t>(count - 1));
  EXPECT_EQ(Lines(list), texts);
}

// A change of a list of the lines "0" to "5" with one line marked, and the mark after it.
struct TMarkCase {
  const char* name;
  int32_t marked;
  std::function<void(TLineList&)> change;
  int32_t markedAfter;
};

class MarkTest : public testing::TestWithParam<TMarkCase> {};

TEST_P(MarkTest, FollowsItsLineOrEnds) {
  TLineList list;
  list.ReplaceAll({"0", "1", "2", "3", "4", "5"});
  list.MarkLine(GetParam().marked);
  const uint64_t changes = list.ChangeCount();
  GetParam().change(list);
  EXPECT_EQ(list.MarkedLine(), GetParam().markedAfter);
  if (list.MarkedLine() != TLineList::kNoLine && GetParam().marked != TLineList::kNoLine) {
    EXPECT_EQ(list.GetLine(list.MarkedLine()).substr(0, 1), std::to_string(GetParam().marked))
        << "the mark is on another line";
  }
  EXPECT_NE(list.ChangeCount(), changes);
}

std::function<void(TLineList&)> KeepIndices(std::vector<int32_t> indices) {
  return [indices](TLineList& list) {
    list.KeepLines([&indices](int32_t index, std::string_view) {
      return std::find(indices.begin(), indices.end(), index) != indices.end();
    });
  };
}

void AppendSemicolons(TLineList& list) {
  list.RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line;
    pieces.part[1] = ";";
    pieces.count = 2;
    return pieces;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MarkTest,
    testing::Values(
        TMarkCase{"set_line_on_it", 2, [](TLineList& l) { l.SetLine(2, "2"); }, 2},
        TMarkCase{"set_line_elsewhere", 2, [](TLineList& l) { l.SetLine(4, "x"); }, 2},
        TMarkCase{"rewrite", 3, AppendSemicolons, 3},
        TMarkCase{"delete_before", 3, [](TLineList& l) { l.DeleteLine(1); }, 2},
        TMarkCase{"delete_it", 3, [](TLineList& l) { l.DeleteLine(3); }, TLineList::kNoLine},
        TMarkCase{"delete_after", 3, [](TLineList& l) { l.DeleteLine(5); }, 3},
        TMarkCase{"keep_it", 4, KeepIndices({0, 2, 4}), 2},
        TMarkCase{"keep_it_first", 0, KeepIndices({0, 5}), 0},
        TMarkCase{"keep_it_last", 5, KeepIndices({1, 5}), 1},
        TMarkCase{"keep_without_it", 3, KeepIndices({0, 2, 4}), TLineList::kNoLine},
        TMarkCase{"keep_none", 3, KeepIndices({}), TLineList::kNoLine},
        TMarkCase{"none_stays_none", TLineList::kNoLine, KeepIndices({1}), TLineList::kNoLine},
        TMarkCase{"clear", 3, [](TLineList& l) { l.Clear(); }, TLineList::kNoLine},
        TMarkCase{"replace_all", 1,
                  [](TLineList& l) {
                    l.ReplaceAll({"1", "a"});
                  },
                  TLineList::kNoLine},
        TMarkCase{"block_load", 1,
                  [](TLineList& l) {
                    TLineList::TBlockLoader loader = l.BeginReplaceAll(1);
                    loader.Data()[0] = '1';
                    loader.Append({loader.Data(), 1});
                  },
                  TLineList::kNoLine}),
    [](const testing::TestParamInfo<TMarkCase>& info) { return std::string(info.param.name); });

TEST(LineListTest, MarkingIsNoChangeAndOutsideTheListMarksNone) {
  TLineList list;
  list.ReplaceAll({"a", "b"});
  TCountingObserver observer;
  list.AddObserver(&observer);
  const uint64_t changes = list.ChangeCount();
  for (const int32_t index : {1, 2, -2, INT32_MAX, 0}) {
    list.MarkLine(index);
    EXPECT_EQ(list.MarkedLine(), index == 0 || index == 1 ? index : TLineList::kNoLine) << index;
  }
  EXPECT_EQ(list.ChangeCount(), changes);
  EXPECT_EQ(observer.resets, 0);
  EXPECT_TRUE(observer.changes.empty());
  list.RemoveObserver(&observer);
}

// Versions carry marks: a copy marks the same line, a new version none, and a swap takes the
// marks with the lines.
TEST(LineListTest, VersionsCarryTheirMarks) {
  TLineList list;
  list.ReplaceAll({"a", "b", "c"});
  list.MarkLine(1);
  std::unique_ptr<TLineList> copy = list.Copy();
  EXPECT_EQ(copy->MarkedLine(), 1);
  EXPECT_EQ(list.NewVersion()->MarkedLine(), TLineList::kNoLine);
  copy->DeleteLine(0);
  list.SwapLines(*copy);
  EXPECT_EQ(list.MarkedLine(), 0);
  EXPECT_EQ(list.GetLine(0), "b");
  EXPECT_EQ(copy->MarkedLine(), 1);
}

// A cancelled pass: a mark on a line looked at has moved with it, one on a line not yet looked
// at moves up with the lines that close up.
TEST(LineListTest, ACancelledKeepMovesTheMarkWithItsLine) {
  const std::size_t count = kUnitsPerReport + 10;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) texts.push_back(std::to_string(i));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  for (const std::size_t marked : {std::size_t{4}, kUnitsPerReport - 2, kUnitsPerReport + 3}) {
    TLineList list;
    list.ReplaceAll(views);
    list.MarkLine(static_cast<int32_t>(marked));
    CancelAtTheSecondReport(
        [&] { list.KeepLines([](int32_t index, std::string_view) { return index % 2 == 0; }); });
    ASSERT_NE(list.MarkedLine(), TLineList::kNoLine) << marked;
    EXPECT_EQ(list.GetLine(list.MarkedLine()), std::to_string(marked));
  }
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
