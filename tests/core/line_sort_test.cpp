// The sorts on lists made to meet the byte sort's boundaries: keys that agree for eight bytes
// or sixteen and then part, keys that end within eight bytes or are the start of another,
// bytes of the least and the greatest values, empty lines, many equal lines and lines equal but
// for letter case (whose order shows whether the sort is stable); against the plain loop on
// the list, and in the line chain held in memory or spilled to runs at every count of lines a
// run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/line_chain.h"
#include "core/operation_catalogue.h"
#include "operations_reference.h"
#include "support/collected_lines.h"
#include "support/line_list_helpers.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;
using TId = TOperationId;

TStrings RandomLines(std::size_t count, std::mt19937& random) {
  static const std::string kPieces[] = {
      "",  "a", "A",    "abcdefgh", "ABCDEFGH", "abcdefghijklmnop", "abcdefg", "abcdefghi",
      "z", "1", "-2.5", " 10",      "\xFF",     "\xE0\xC0",         "\x01\x01"};
  TStrings lines(count);
  for (std::string& line : lines) {
    for (unsigned k = random() % 5; k > 0; --k) line += kPieces[random() % std::size(kPieces)];
  }
  return lines;
}

struct TSortCase {
  const char* name;
  TId id;
  bool ignoreCase;
  bool reverse;
  void (*plain)(TLineList& lines);
};

const TSortCase kSorts[] = {
    {"bytes", TId::SortLinesByBytes, false, false,
     [](TLineList& l) { reference::SortLinesByBytes(l); }},
    {"bytes_reverse", TId::SortLinesByBytes, false, true,
     [](TLineList& l) { reference::SortLinesByBytes(l, false, true); }},
    {"bytes_any_case", TId::SortLinesByBytes, true, false,
     [](TLineList& l) { reference::SortLinesByBytes(l, true); }},
    {"bytes_any_case_reverse", TId::SortLinesByBytes, true, true,
     [](TLineList& l) { reference::SortLinesByBytes(l, true, true); }},
    {"numeric", TId::SortLinesByNumber, false, false,
     [](TLineList& l) { reference::SortLinesByNumber(l); }},
    {"numeric_reverse", TId::SortLinesByNumber, false, true,
     [](TLineList& l) { reference::SortLinesByNumber(l, true); }},
};

class LineSortTest : public testing::TestWithParam<TSortCase> {
 protected:
  TLineStage Stage() const {
    TStageOptions options;
    options.ignoreCase = GetParam().ignoreCase;
    options.reverse = GetParam().reverse;
    return MakeStage(GetParam().id, {}, options);
  }
};

TStrings Streamed(const TStrings& lines, const TLineStage& stage, std::size_t memory) {
  TCollectedLines sink(TCollectedLines::TUnchangedRuns::Refused);
  TLineChain chain(sink);
  chain.SetHeldMemory(memory);
  chain.Add(stage);
  for (const std::string& line : lines) chain.Push(line);
  chain.Finish();
  return sink.lines;
}

TEST_P(LineSortTest, AgreesWithThePlainLoopOnTheList) {
  std::mt19937 random(39);
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{300}, std::size_t{3000}}) {
    for (int round = 0; round < (count < 1000 ? 20 : 1); ++round) {
      const TStrings lines = RandomLines(count, random);
      const auto marked = static_cast<int32_t>(random() % (count + 1));
      TLineList fast;
      TLineList plain;
      SetLines(fast, lines);
      SetLines(plain, lines);
      fast.MarkLine(marked);
      plain.MarkLine(marked);
      ApplyStage(fast, Stage());
      GetParam().plain(plain);
      ASSERT_EQ(Lines(fast), Lines(plain)) << count << " lines, round " << round;
      ASSERT_EQ(fast.MarkedLine(), plain.MarkedLine()) << count << " lines, round " << round;
    }
  }
}

// Enough lines to be sorted in parts on several threads, where there are cores, set against
// runs each sorted by one thread and merged: too many for the plain loop.
TEST_P(LineSortTest, InPartsAgreesWithRunsMerged) {
  std::mt19937 random(866);
  const TStrings lines = RandomLines(140'000, random);
  TLineList list;
  SetLines(list, lines);
  ApplyStage(list, Stage());
  EXPECT_EQ(Lines(list), Streamed(lines, Stage(), std::size_t{1} << 20));
}

// The bound of the held lines puts one line in each run, or two, or a few dozen, and the
// runs are merged into one on the way (every 64 runs), or none is made at all.
TEST_P(LineSortTest, AgreesWithThePlainLoopBeyondTheMemoryOfTheChain) {
  std::mt19937 random(1251);
  const TStrings lines = RandomLines(300, random);
  TLineList plain;
  SetLines(plain, lines);
  GetParam().plain(plain);
  for (const std::size_t memory :
       {std::size_t{1}, std::size_t{80}, std::size_t{1000}, std::size_t{20'000}, std::size_t{0}}) {
    EXPECT_EQ(Streamed(lines, Stage(), memory), Lines(plain)) << "memory " << memory;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSortTest, testing::ValuesIn(kSorts),
                         [](const testing::TestParamInfo<TSortCase>& info) {
                           return info.param.name;
                         });

// Lists whose repeats decide whether the sort groups equal lines and makes one key a group:
// the order of lines equal but for letter case shows whether groups of equal keys keep their
// lines' first order among them, and the distinct lines after many repeats make the sort give
// up grouping part of the way through (on the list after a share of its lines, in the chain
// after a run).
struct TGroupingCase {
  const char* name;
  TStrings (*lines)();
};

std::string Numbered(std::size_t i) { return std::to_string(i * 7919 % 100'003) + " x"; }

const TGroupingCase kGroupings[] = {
    {"empty", [] { return TStrings{}; }},
    {"one_line", [] { return TStrings{"b"}; }},
    {"many_equal",
     [] {
       TStrings lines;
       for (std::size_t i = 0; i < 70'000; ++i) lines.push_back(i % 7 == 0 ? "a" : "b");
       return lines;
     }},
    {"equal_but_for_case",
     [] {
       static const char* const kCases[] = {"Abc", "abc", "ABC", "abC", "2 b", "2 B", ""};
       std::mt19937 random(7);
       TStrings lines;
       for (std::size_t i = 0; i < 20'000; ++i) lines.push_back(kCases[random() % 7]);
       return lines;
     }},
    {"distinct_after_repeats",
     [] {
       TStrings lines;
       for (std::size_t i = 0; i < 70'000; ++i) lines.push_back(Numbered(i % 3) + "A");
       for (std::size_t i = 0; i < 100'000; ++i) lines.push_back(Numbered(i));
       for (std::size_t i = 0; i < 1'000; ++i) lines.push_back(Numbered(i % 3) + "a");
       return lines;
     }},
    {"every_line_distinct",
     [] {
       TStrings lines;
       for (std::size_t i = 0; i < 100'000; ++i) lines.push_back(Numbered(i));
       return lines;
     }},
};

class LineSortGroupingTest : public testing::TestWithParam<std::tuple<TSortCase, TGroupingCase>> {};

TEST_P(LineSortGroupingTest, AgreesWithThePlainLoopOnTheListAndInTheChain) {
  const auto& [sort, grouping] = GetParam();
  TStageOptions options;
  options.ignoreCase = sort.ignoreCase;
  options.reverse = sort.reverse;
  const TLineStage stage = MakeStage(sort.id, {}, options);
  const TStrings lines = grouping.lines();
  TLineList fast;
  TLineList plain;
  SetLines(fast, lines);
  SetLines(plain, lines);
  ApplyStage(fast, stage);
  sort.plain(plain);
  const TStrings expected = Lines(plain);
  ASSERT_EQ(Lines(fast), expected);
  // Bounds that spill runs of a few thousand lines, that hold the list in a few parts, and that
  // find the groups of the whole list at once, on more than one thread where there are cores.
  for (const std::size_t memory :
       {std::size_t{0}, std::size_t{1} << 20, std::size_t{64} << 20, std::size_t{256} << 20}) {
    EXPECT_EQ(Streamed(lines, stage, memory), expected) << "memory " << memory;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSortGroupingTest,
    testing::Combine(testing::ValuesIn(kSorts), testing::ValuesIn(kGroupings)),
    [](const testing::TestParamInfo<std::tuple<TSortCase, TGroupingCase>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A list of repeats whose text is far beyond the bound but whose distinct lines are well within
// it is held as those lines and their counts: no temporary file can be made (TMPDIR names no
// folder), and the sorts by bytes give the lines of the plain loop.
class LineSortRepeatsTest : public testing::TestWithParam<TSortCase> {};

TEST_P(LineSortRepeatsTest, HeldAsTheirDistinctLinesWithinABoundBelowTheirText) {
  const TSortCase& sort = GetParam();
  TStrings lines;
  for (std::size_t i = 0; i < 200'000; ++i) {
    lines.push_back(Numbered(i * 7 % 1'000) + (i % 3 == 0 ? " A line" : " a line"));
  }
  TStageOptions options;
  options.ignoreCase = sort.ignoreCase;
  options.reverse = sort.reverse;
  TLineList plain;
  SetLines(plain, lines);
  sort.plain(plain);
  const char* const was = std::getenv("TMPDIR");
  const std::string wasFolder = was != nullptr ? was : "";
  setenv("TMPDIR", "/nonexistent/vellumtrim-no-folder", 1);
  TStrings streamed;
  EXPECT_NO_THROW(streamed =
                      Streamed(lines, MakeStage(sort.id, {}, options), std::size_t{1} << 20));
  if (was != nullptr) {
    setenv("TMPDIR", wasFolder.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(streamed, Lines(plain));
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSortRepeatsTest, testing::ValuesIn(kSorts, kSorts + 2),
                         [](const testing::TestParamInfo<TSortCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vellumtrim
