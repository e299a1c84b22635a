// The operations that need the whole list (the sorts, --delete-duplicates) and those that
// compare it with another (--subtract, --intersect), with their modifiers, against their plain
// loops on random lists, run by the list and by the line chain; the lines that differ only in
// letter case, the empty ones and the equal ones are frequent.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_chain.h"
#include "core/operation_catalogue.h"
#include "core/work_progress.h"
#include "operations_reference.h"
#include "support/collected_lines.h"
#include "support/line_list_helpers.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;
using TId = TOperationId;

TStrings RandomLines(std::mt19937& random) {
  static const char* const kPieces[] = {"",   "a",  "A",    "b",  "B", "10",   "2",
                                        "02", " 3", "-1.5", "-1", ".", "\xE0", "\xC0"};
  TStrings lines(random() % 12);
  for (std::string& line : lines) {
    for (unsigned k = random() % 4; k > 0; --k) line += kPieces[random() % std::size(kPieces)];
  }
  return lines;
}

struct TCase {
  const char* name;
  TId id;
  bool ignoreCase;
  bool reverse;
  // The plain loop, given the other list for --subtract and --intersect.
  void (*plain)(TLineList& lines, const TStrings& other);
};

const TCase kCases[] = {
    {"sort", TId::SortLines, false, false,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l); }},
    {"sort_reverse_any_case", TId::SortLines, true, true,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l, true, true); }},
    {"sort_bytes", TId::SortLinesByBytes, false, false,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l); }},
    {"sort_bytes_reverse", TId::SortLinesByBytes, false, true,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l, false, true); }},
    {"sort_bytes_any_case", TId::SortLinesByBytes, true, false,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l, true); }},
    {"sort_numeric", TId::SortLinesByNumber, false, false,
     [](TLineList& l, const TStrings&) { reference::SortLinesByNumber(l); }},
    {"sort_numeric_reverse", TId::SortLinesByNumber, false, true,
     [](TLineList& l, const TStrings&) { reference::SortLinesByNumber(l, true); }},
    {"sort_natural_any_case", TId::SortLinesNaturally, true, false,
     [](TLineList& l, const TStrings&) { reference::SortLinesByBytes(l, true); }},
    {"delete_duplicates", TId::DeleteDuplicateLines, false, false,
     [](TLineList& l, const TStrings&) { reference::DeleteDuplicateLines(l); }},
    {"delete_duplicates_any_case", TId::DeleteDuplicateLines, true, false,
     [](TLineList& l, const TStrings&) { reference::DeleteDuplicateLines(l, true); }},
    {"subtract", TId::SubtractList, false, false,
     [](TLineList& l, const TStrings& o) { reference::KeepListMembers(l, o, false); }},
    {"subtract_any_case", TId::SubtractList, true, false,
     [](TLineList& l, const TStrings& o) { reference::KeepListMembers(l, o, false, true); }},
    {"intersect", TId::IntersectList, false, false,
     [](TLineList& l, const TStrings& o) { reference::KeepListMembers(l, o, true); }},
    {"intersect_any_case", TId::IntersectList, true, false,
     [](TLineList& l, const TStrings& o) { reference::KeepListMembers(l, o, true, true); }},
};

class WholeListOperationsTest : public testing::TestWithParam<TCase> {};

TEST_P(WholeListOperationsTest, AgreeWithTheirPlainLoopsOnTheListAndInTheStream) {
  const TCase& c = GetParam();
  std::mt19937 random(39);
  for (int round = 0; round < 400; ++round) {
    const TStrings lines = RandomLines(random);
    const TStrings other = RandomLines(random);
    TStageOptions options;
    options.ignoreCase = c.ignoreCase;
    options.reverse = c.reverse;
    options.readList = [&other](const std::string&,
                                const std::function<void(std::string_view)>& take) {
      for (const std::string& line : other) take(line);
    };
    const int32_t marked = static_cast<int32_t>(random() % (lines.size() + 1));
    TLineList fast;
    TLineList plain;
    SetLines(fast, lines);
    SetLines(plain, lines);
    fast.MarkLine(marked);
    plain.MarkLine(marked);
    RunOperation(fast, c.id, {"other.txt"}, options);
    c.plain(plain, other);
    ASSERT_EQ(Lines(fast), Lines(plain)) << "round " << round;
    ASSERT_EQ(fast.MarkedLine(), plain.MarkedLine()) << "round " << round;

    TCollectedLines sink(TCollectedLines::TUnchangedRuns::Refused);
    TLineChain chain(sink);
    chain.Add(MakeStage(c.id, {"other.txt"}, options));
    for (const std::string& line : lines) chain.Push(line);
    chain.Finish();
    ASSERT_EQ(sink.lines, Lines(plain)) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeListOperationsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

// Numbers as sort -n reads them in the C locale, beside lines that start with none.
TEST(SortNumericTest, OrdersAsSortDoesInTheCLocale) {
  TLineList list;
  SetLines(list, {" 10", "-5", "-5.1", "3.0", "x", "0", "-0", "2", "-.5", ".5", "007", "7.", "-",
                  "1e3", "+4", "\t-12", "99999999999999999999", "-99999999999999999999"});
  RunOperation(list, TId::SortLinesByNumber, {});
  EXPECT_EQ(Lines(list),
            (TStrings{"-99999999999999999999", "\t-12", "-5.1", "-5", "-.5", "x", "0", "-0", "-",
                      "+4", ".5", "1e3", "2", "3.0", "007", "7.", " 10", "99999999999999999999"}));
}

TEST(ListOperationsTest, AFileThatCannotBeReadFailsWhenTheStageIsMade) {
  TStageOptions options;
  options.readList = [](const std::string& file, const std::function<void(std::string_view)>&) {
    throw EFOpenError("Cannot open file " + file);
  };
  for (const TId id : {TId::SubtractList, TId::IntersectList}) {
    EXPECT_EQ(MessageOf<EFOpenError>([&] { MakeStage(id, {"gone.txt"}, options); }),
              "Cannot open file gone.txt");
  }
}

// A cancel (the window's Cancel or Escape) stops a sort or --delete-duplicates at its next
// report, on the thread the work runs on and in the parts on the other cores alike, before the
// list has changed.
TEST(WholeListOperationsTest, ACancelStopsThemBeforeTheListChanges) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 4 * kUnitsPerReport + 10; ++i) {
    texts.push_back(std::to_string(i * 7919 % 1000) + (i % 2 == 0 ? "a" : "A"));
  }
  TLineList list;
  list.ReplaceAll(std::vector<std::string_view>(texts.begin(), texts.end()));
  const TStrings before = Lines(list);
  for (const TId id :
       {TId::SortLines, TId::SortLinesByBytes, TId::SortLinesByNumber, TId::DeleteDuplicateLines}) {
    for (const bool ignoreCase : {false, true}) {
      for (const int reports : {1, 2, 3}) {
        TStageOptions options;
        options.ignoreCase = ignoreCase;
        const TLineStage stage = MakeStage(id, {}, options);
        TWorkProgress progress;
        int heard = 0;
        progress.SetReportHook([&] {
          if (++heard == reports) progress.Cancel();
        });
        TWorkProgressScope scope(progress);
        EXPECT_THROW(ApplyStage(list, stage), TWorkCancelled)
            << OperationOf(id).option << " " << ignoreCase << " " << reports;
        EXPECT_EQ(Lines(list), before);
      }
    }
  }
}

// Under 131,072 lines (or on one core) a sort runs on one thread: its last step, which orders
// the keys, hears a cancel as it goes too, not only once it has ended.
TEST(WholeListOperationsTest, ACancelIsHeardWhileASortOnOneThreadOrdersItsKeys) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 100'000; ++i) texts.push_back(std::to_string(i * 7919 % 100'000));
  TLineList list;
  list.ReplaceAll(std::vector<std::string_view>(texts.begin(), texts.end()));
  const TStrings before = Lines(list);
  for (const TId id : {TId::SortLines, TId::SortLinesByBytes, TId::SortLinesByNumber}) {
    const TLineStage stage = MakeStage(id, {}, {});
    TWorkProgress progress;
    int ordering = 0;  // the reports once the keys are made
    progress.SetReportHook([&] {
      if (progress.PerMille() >= 500 && ++ordering == 2) progress.Cancel();
    });
    TWorkProgressScope scope(progress);
    EXPECT_THROW(ApplyStage(list, stage), TWorkCancelled) << OperationOf(id).option;
    EXPECT_EQ(Lines(list), before);
  }
}

}  // namespace
}  // namespace vellumtrim
