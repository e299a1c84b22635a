// The ways a list holds its lines (records, a loaded file's starts, a copy's borrowed table)
// where they meet: a copy of a loaded list changed by each kind of change, and swaps between
// lists held in different ways. Each case ends by giving up the other list first, so that a
// table that still read its text, or had not counted its users, would read freed memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "support/line_list_helpers.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// Loads text into the list as a file's load does: one block, a line after each line end.
void Load(TLineList& list, const std::string& text) {
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - begin;
    if (length > 0 && text[end - 1] == '\r') --length;
    loader.Append(std::string_view(loader.Data() + begin, length));
    begin = end + 1;
  }
}

const std::string kLoadedText = "alpha\r\nbeta\n\ngamma\r\ndelta\n";
const TStrings kLoadedLines{"alpha", "beta", "", "gamma", "delta"};

TLinePieces Prepended(std::string_view line) {
  TLinePieces pieces;
  pieces.part[0] = "#";
  pieces.part[1] = line;
  pieces.count = 2;
  return pieces;
}

// Every slab a list says holds its text is still there.
bool HoldsItsText(const TLineList& list) {
  for (const uint32_t slab : list.TextSlabs()) {
    if (list.Store().SlabBytes(slab) == 0) return false;
  }
  return true;
}

struct TCopyChangeCase {
  const char* name;
  std::function<void(TLineList&)> change;
  TStrings expected;
};

class LoadedCopyChangeTest : public testing::TestWithParam<TCopyChangeCase> {};

TEST_P(LoadedCopyChangeTest, ChangesTheCopyAloneAndOutlivesItsList) {
  auto list = std::make_unique<TLineList>();
  Load(*list, kLoadedText);
  const std::unique_ptr<TLineList> copy = list->Copy();
  EXPECT_EQ(copy->TableBytes(), 0u);
  GetParam().change(*copy);
  EXPECT_EQ(Lines(*copy), GetParam().expected);
  EXPECT_EQ(Lines(*list), kLoadedLines);
  list.reset();
  EXPECT_EQ(Lines(*copy), GetParam().expected);
  EXPECT_TRUE(HoldsItsText(*copy));
  copy->SetLine(0, "after");  // a table of its own now, whichever way it holds its lines
  EXPECT_EQ(copy->GetLine(0), "after");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoadedCopyChangeTest,
    testing::Values(
        TCopyChangeCase{"SetLine",
                        [](TLineList& l) { l.SetLine(1, "B"); },
                        {"alpha", "B", "", "gamma", "delta"}},
        TCopyChangeCase{
            "DeleteLine", [](TLineList& l) { l.DeleteLine(0); }, {"beta", "", "gamma", "delta"}},
        TCopyChangeCase{"KeepLines",
                        [](TLineList& l) {
                          l.KeepLines(
                              [](int32_t index, std::string_view) { return index % 2 == 1; });
                        },
                        {"beta", "gamma"}},
        TCopyChangeCase{
            "KeepLinesHolding", [](TLineList& l) { l.KeepLinesHolding("ta"); }, {"beta", "delta"}},
        TCopyChangeCase{"RewriteIntoABlock",
                        [](TLineList& l) { l.RewriteLines(Prepended); },
                        {"#alpha", "#beta", "#", "#gamma", "#delta"}},
        TCopyChangeCase{"RewriteIntoABlockThenKeep",
                        [](TLineList& l) {
                          l.RewriteLines(Prepended);
                          l.KeepLinesHolding("ta");
                        },
                        {"#beta", "#delta"}},
        TCopyChangeCase{"RewriteKeepingPartsLineByLine",
                        [](TLineList& l) {
                          l.RewriteLines([](std::string_view line) {
                            TLinePieces pieces;
                            pieces.part[0] = line.substr(0, 2);
                            pieces.count = 1;
                            return pieces;
                          });
                        },
                        {"al", "be", "", "ga", "de"}},
        TCopyChangeCase{"ReplaceAll",
                        [](TLineList& l) {
                          SetLines(l, {"x", "y"});
                        },
                        {"x", "y"}},
        TCopyChangeCase{"ClearThenReplaceAll",
                        [](TLineList& l) {
                          l.Clear();
                          SetLines(l, {"z"});
                        },
                        {"z"}},
        TCopyChangeCase{
            "LoadAnother", [](TLineList& l) { Load(l, "one\ntwo\n"); }, {"one", "two"}}),
    [](const testing::TestParamInfo<TCopyChangeCase>& info) { return info.param.name; });

// How a list of the swap tests holds its lines.
enum class THeld { Records, Starts, Borrowed, Empty };

// The lines of a list of the swap tests: named after it, or two empty ones.
TStrings HeldLines(THeld held, const std::string& name) {
  if (held == THeld::Empty) return {"", ""};
  return {name + "1", name + "2"};
}

class SwapAcrossTablesTest : public testing::TestWithParam<std::tuple<THeld, THeld>> {
 protected:
  // A list held as asked, with lines named after it; a borrowed one reads a list of its own
  // that lives as long as the test.
  std::unique_ptr<TLineList> Make(THeld held, const std::string& name) {
    auto list = std::make_unique<TLineList>();
    if (held == THeld::Records) {
      SetLines(*list, {name + "1", name + "2"});
    } else if (held == THeld::Empty) {
      Load(*list, "\n\n");
    } else {
      Load(*list, name + "1\r\n" + name + "2\n");
    }
    if (held != THeld::Borrowed) return list;
    std::unique_ptr<TLineList> copy = list->Copy();
    m_sources.push_back(std::move(list));
    return copy;
  }

  std::vector<std::unique_ptr<TLineList>> m_sources;
};

struct TResetCounter final : TLineListObserver {
  int resets = 0;
  void LinesReset() override { ++resets; }
  void LinesChanged(int32_t, int32_t) override {}
};

TEST_P(SwapAcrossTablesTest, ExchangesLinesMarksAndTables) {
  const auto [leftHeld, rightHeld] = GetParam();
  std::unique_ptr<TLineList> left = Make(leftHeld, "l");
  std::unique_ptr<TLineList> right = Make(rightHeld, "r");
  left->MarkLine(0);
  right->MarkLine(1);
  const std::size_t leftBytes = left->TableBytes();
  const std::size_t rightBytes = right->TableBytes();
  TResetCounter leftHeard;
  TResetCounter rightHeard;
  left->AddObserver(&leftHeard);
  right->AddObserver(&rightHeard);

  left->SwapLines(*right);
  EXPECT_EQ(Lines(*left), HeldLines(rightHeld, "r"));
  EXPECT_EQ(Lines(*right), HeldLines(leftHeld, "l"));
  EXPECT_EQ(left->MarkedLine(), 1);
  EXPECT_EQ(right->MarkedLine(), 0);
  EXPECT_EQ(left->TableBytes(), rightBytes);
  EXPECT_EQ(right->TableBytes(), leftBytes);
  EXPECT_EQ(leftHeard.resets, 1);
  EXPECT_EQ(rightHeard.resets, 1);

  // Each goes on as the way it now holds its lines allows, after the other is given up.
  left->RemoveObserver(&leftHeard);
  right->RemoveObserver(&rightHeard);
  right->RewriteLines(Prepended);
  left.reset();
  const TStrings leftLines = HeldLines(leftHeld, "l");
  EXPECT_EQ(Lines(*right), (TStrings{"#" + leftLines[0], "#" + leftLines[1]}));
  right->DeleteLine(0);
  EXPECT_EQ(Lines(*right), TStrings{"#" + leftLines[1]});
  EXPECT_TRUE(HoldsItsText(*right));
}

std::string HeldName(THeld held) {
  switch (held) {
    case THeld::Records:
      return "Records";
    case THeld::Starts:
      return "Starts";
    case THeld::Borrowed:
      return "Borrowed";
    case THeld::Empty:
      return "Empty";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SwapAcrossTablesTest,
    testing::Combine(testing::Values(THeld::Records, THeld::Starts, THeld::Borrowed, THeld::Empty),
                     testing::Values(THeld::Records, THeld::Starts, THeld::Borrowed, THeld::Empty)),
    [](const testing::TestParamInfo<std::tuple<THeld, THeld>>& info) {
      return HeldName(std::get<0>(info.param)) + "With" + HeldName(std::get<1>(info.param));
    });

// A file read again into a version of the same store takes up the text of the shown lines
// when it is the same bytes, split the same way: its own block goes back.
struct TReadAgainCase {
  const char* name;
  std::string shownText;
  bool shownAsRecords;
  std::string againText;
  bool shared;
};

class ReadAgainTest : public testing::TestWithParam<TReadAgainCase> {};

TEST_P(ReadAgainTest, SharesTheTextOnlyOfTheSameLinesInTheSameBytes) {
  auto shown = std::make_unique<TLineList>();
  Load(*shown, GetParam().shownText);
  if (GetParam().shownAsRecords) shown->SetLine(0, shown->GetLine(0));
  const TStrings shownLines = Lines(*shown);
  const std::unique_ptr<TLineList> again = shown->NewVersion();
  Load(*again, GetParam().againText);
  const TStrings againLines = Lines(*again);
  const std::vector<uint32_t> ownSlabs = again->TextSlabs();

  EXPECT_EQ(again->ShareTextOf(*shown), GetParam().shared);
  EXPECT_EQ(Lines(*again), againLines);
  EXPECT_EQ(again->TextSlabs() == shown->TextSlabs(), GetParam().shared);
  for (const uint32_t slab : ownSlabs) {
    EXPECT_EQ(again->Store().SlabBytes(slab) == 0, GetParam().shared) << "its own block";
  }
  // A rewrite in place of either list leaves the other's bytes alone.
  shown->RewriteLines([](std::string_view line) {
    TLinePieces pieces;
    pieces.part[0] = line.substr(0, 1);
    pieces.count = 1;
    return pieces;
  });
  EXPECT_EQ(Lines(*again), againLines);
  shown.reset();
  EXPECT_EQ(Lines(*again), againLines);
  EXPECT_TRUE(HoldsItsText(*again));
  again->RewriteLines(Prepended);
  EXPECT_EQ(again->GetLine(0), "#" + againLines[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAgainTest,
    testing::Values(
        TReadAgainCase{"the_same_bytes", kLoadedText, false, kLoadedText, true},
        TReadAgainCase{"a_byte_changed", kLoadedText, false, "alpha\r\nbeta\n\ngamma\r\ndeltA\n",
                       false},
        TReadAgainCase{"another_line_end", kLoadedText, false, "alpha\nbeta\n\ngamma\r\ndelta\n",
                       false},
        TReadAgainCase{"a_line_more", kLoadedText, false, kLoadedText + "epsilon\n", false},
        TReadAgainCase{"the_shown_lines_held_as_records", kLoadedText, true, kLoadedText, false}),
    [](const testing::TestParamInfo<TReadAgainCase>& info) { return info.param.name; });

// A file of line ends only, each as long as the one before, is held without its text and
// without starts (TEmptyLines); any other text, also one that begins so, by its starts.
struct TEmptyLinesCase {
  const char* name;
  std::string text;
  TStrings lines;
  bool heldWithoutMemory;
};

class EmptyLinesTest : public testing::TestWithParam<TEmptyLinesCase> {};

TEST_P(EmptyLinesTest, ReadBackAndChangeAsAnyLines) {
  auto list = std::make_unique<TLineList>();
  Load(*list, GetParam().text);
  const TStrings lines = GetParam().lines;
  EXPECT_EQ(Lines(*list), lines);
  const bool heldWithoutMemory = list->TableBytes() == 0 && list->TextSlabs().empty();
  EXPECT_EQ(heldWithoutMemory, GetParam().heldWithoutMemory);
  if (heldWithoutMemory) {
    for (uint32_t slab = 0; slab < list->Store().SlabCount(); ++slab) {
      EXPECT_EQ(list->Store().SlabBytes(slab), 0u) << "the block went back";
    }
  }

  const std::unique_ptr<TLineList> copy = list->Copy();
  copy->RewriteLines(Prepended);
  TStrings prepended;
  for (const std::string& line : lines) prepended.push_back("#" + line);
  EXPECT_EQ(Lines(*copy), prepended);

  list->SetLine(static_cast<int32_t>(lines.size()) - 1, "end");
  list->DeleteLine(0);
  TStrings changed(lines.begin() + 1, lines.end());
  changed.back() = "end";
  EXPECT_EQ(Lines(*list), changed);
  list.reset();
  EXPECT_EQ(Lines(*copy), prepended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyLinesTest,
    testing::Values(
        TEmptyLinesCase{"line_feeds", "\n\n\n\n", {"", "", "", ""}, true},
        TEmptyLinesCase{"cr_lf", "\r\n\r\n\r\n", {"", "", ""}, true},
        TEmptyLinesCase{"two_lines", "\n\n", {"", ""}, true},
        TEmptyLinesCase{"line_ends_of_two_lengths", "\r\n\n\n", {"", "", ""}, false},
        TEmptyLinesCase{"a_longer_line_end_after_two", "\n\n\r\n\n", {"", "", "", ""}, false},
        TEmptyLinesCase{"empty_lines_then_text", "\n\n\nabc\n", {"", "", "", "abc"}, false},
        TEmptyLinesCase{"text_then_empty_lines", "abc\n\n\n", {"abc", "", ""}, false}),
    [](const testing::TestParamInfo<TEmptyLinesCase>& info) { return info.param.name; });

TEST(EmptyLinesTest, ALineThatDoesNotFollowTurnsEvenEmptyLinesIntoRecords) {
  TLineList list;
  {
    const std::string text = "\n\n\nxyz";
    TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size() + 8);
    std::memcpy(loader.Data(), text.data(), text.size());
    loader.Append(std::string_view(loader.Data(), 0));
    loader.Append(std::string_view(loader.Data() + 1, 0));
    loader.Append(std::string_view(loader.Data() + 2, 0));
    loader.Append(std::string_view(loader.Data() + 4, 2));  // "yz": its "x" is no line end
  }
  EXPECT_EQ(Lines(list), (TStrings{"", "", "", "yz"}));
  EXPECT_TRUE(HoldsItsText(list));
}

}  // namespace
