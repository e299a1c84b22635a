#include <gtest/gtest.h>

#include <cstdint>

#include "core/line_selections.h"
#include "core/operation_catalogue.h"
#include "operations_test_support.h"

using namespace vellumtrim;
using namespace operations_test;

namespace {

struct TStepCase {
  const char* name;
  TStrings lines;
  std::string step;   // N
  std::string start;  // M
  TStrings expected;
};

class DeleteEveryNthLineTest : public testing::TestWithParam<TStepCase> {};

TEST_P(DeleteEveryNthLineTest, DeletesTheLinesOfTheWalk) {
  TLineList list;
  SetLines(list, GetParam().lines);
  RunOperation(list, TOperationId::DeleteEveryNthLine, {GetParam().step, GetParam().start});
  EXPECT_EQ(Lines(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteEveryNthLineTest,
    testing::Values(
        TStepCase{"worked_example_n3_m2", Letters("ABCDEFGHIJ"), "3", "2", Letters("ABDEGHJ")},
        TStepCase{"defaults_n2_m1", Letters("ABCDE"), "2", "1", Letters("ACE")},
        TStepCase{"n3_m1_deletes_2_5_8", Letters("ABCDEFGHIJ"), "3", "1", Letters("ACDFGIJ")},
        TStepCase{"n1_m3_keeps_first_three", Letters("ABCDEFGHIJ"), "1", "3", Letters("ABC")},
        TStepCase{"n1_m0_deletes_everything", Letters("ABCD"), "1", "0", {}},
        TStepCase{"n3_m0_deletes_1_4_7_10", Letters("ABCDEFGHIJ"), "3", "0", Letters("BCEFHI")},
        TStepCase{"m_is_last_index_deletes_last", Letters("ABCDE"), "2", "4", Letters("ABCD")},
        TStepCase{"m_is_count_deletes_nothing", Letters("ABCDE"), "2", "5", Letters("ABCDE")},
        TStepCase{"m_past_count_ignores_bad_step", Letters("ABCDE"), "bad", "9", Letters("ABCDE")},
        TStepCase{"empty_start_is_m1", Letters("ABCDE"), "2", "", Letters("ACE")},
        TStepCase{"step_count_deletes_m_plus_1_only", Letters("ABCDE"), "5", "1", Letters("ACDE")},
        TStepCase{"largest_step", Letters("ABCDE"), "2147483647", "2", Letters("ABDE")},
        TStepCase{"hex_and_blank_texts", Letters("ABCDEFG"), " $3", "0x1", Letters("ACDFG")},
        TStepCase{"empty_list_bad_texts", {}, "bad", "bad", {}},
        TStepCase{"one_line_bad_texts", Letters("A"), "bad", "bad", Letters("A")},
        TStepCase{"one_line_refused_values_unused", Letters("A"), "0", "-5", Letters("A")},
        TStepCase{"keeps_duplicates_and_empty", {"", "x", "", "x"}, "2", "1", {"", ""}},
        // Below 0, the position walks up by N - 1 with passes that delete nothing: from
        // M = -4 and N = 3 it goes -5, -3, -1, so the first deleted line is line 1.
        TStepCase{"negative_m_walks_up_to_line_1", Letters("ABCDEFG"), "3", "-4", Letters("BCEF")},
        // From -3 in steps of 3 the position reaches 0: line 2 is the first deleted.
        TStepCase{"negative_m_walks_past_line_1", Letters("ABCDEFG"), "4", "-2", Letters("ACDEG")},
        TStepCase{"negative_m_jumps_past_the_end", Letters("ABC"), "100", "-5", Letters("ABC")},
        // About two thousand million passes that delete nothing come first: computed directly.
        TStepCase{"lowest_m_step_2", Letters("ABCDEF"), "2", "-2147483648", Letters("BDF")},
        TStepCase{"lowest_m_largest_step", Letters("ABCDEF"), "2147483647", "-2147483648",
                  Letters("ABCDEF")}),
    [](const auto& info) { return std::string(info.param.name); });

struct TStepErrorCase {
  const char* name;
  TStrings lines;
  std::string step;
  std::string start;
  std::string error;
};

class DeleteEveryNthLineErrorTest : public testing::TestWithParam<TStepErrorCase> {};

TEST_P(DeleteEveryNthLineErrorTest, FailsBeforeAnyChange) {
  TLineList list;
  SetLines(list, GetParam().lines);
  TCountingObserver observer;
  list.AddObserver(&observer);
  EXPECT_EQ(
      Outcome([&] {
        RunOperation(list, TOperationId::DeleteEveryNthLine, {GetParam().step, GetParam().start});
      }),
      GetParam().error);
  EXPECT_EQ(Lines(list), GetParam().lines);
  EXPECT_EQ(observer.resets, 0);
  list.RemoveObserver(&observer);
}

const std::string kStepBelowOne =
    "ERangeError: Удалить каждую N-ю строку: N должно быть не меньше 1, а задано ";
const std::string kStartBelowZero =
    "ERangeError: Удалить каждую 1-ю строку, начиная с M-й: M должно быть не меньше 0, а "
    "задано ";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteEveryNthLineErrorTest,
    testing::Values(TStepErrorCase{"bad_start_before_any_change", Letters("ABCD"), "2", " 1x",
                                   "EConvertError: ' 1x' is not a valid integer value"},
                    TStepErrorCase{"bad_start_before_bad_step", Letters("ABCD"), "y", "x",
                                   "EConvertError: 'x' is not a valid integer value"},
                    TStepErrorCase{"bad_step_before_line_m_plus_1", Letters("ABCDE"), "2 ", "2",
                                   "EConvertError: '2 ' is not a valid integer value"},
                    TStepErrorCase{"empty_step_deletes_nothing", Letters("ABCD"), "", "3",
                                   "EConvertError: '' is not a valid integer value"},
                    TStepErrorCase{"step_x_deletes_nothing", Letters("AB"), "x", "1",
                                   "EConvertError: 'x' is not a valid integer value"},
                    TStepErrorCase{"bad_step_negative_m_deletes_nothing", Letters("ABCD"), "z",
                                   "-1", "EConvertError: 'z' is not a valid integer value"},
                    TStepErrorCase{"bad_step_m0_deletes_nothing", Letters("ABCD"), "z", "0",
                                   "EConvertError: 'z' is not a valid integer value"},
                    TStepErrorCase{"bad_step_m_last_index", Letters("ABCD"), "2x", "3",
                                   "EConvertError: '2x' is not a valid integer value"},
                    TStepErrorCase{"step_0_refused", Letters("ABCD"), "0", "1",
                                   kStepBelowOne + "0"},
                    TStepErrorCase{"negative_step_refused", Letters("ABCD"), "$FFFFFFFF", "2",
                                   kStepBelowOne + "-1"},
                    TStepErrorCase{"lowest_step_refused", Letters("AB"), "-2147483648", "-7",
                                   kStepBelowOne + "-2147483648"},
                    TStepErrorCase{"step_1_negative_m_refused", Letters("ABCD"), "1", "-1",
                                   kStartBelowZero + "-1"},
                    TStepErrorCase{"step_1_lowest_m_refused", Letters("ABCD"), "+1", "-2147483648",
                                   kStartBelowZero + "-2147483648"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteEveryNthLineTest, TellsTheObserversOnce) {
  TLineList list;
  SetLines(list, Letters("ABCDEFGHIJ"));
  TCountingObserver observer;
  list.AddObserver(&observer);
  RunOperation(list, TOperationId::DeleteEveryNthLine, {"2", "1"});
  EXPECT_EQ(observer.resets, 1);
  RunOperation(list, TOperationId::DeleteEveryNthLine, {"2", "99"});
  EXPECT_EQ(observer.resets, 1) << "nothing deleted, nothing to tell";
  list.RemoveObserver(&observer);
}

struct TKeepCase {
  const char* name;
  TStrings lines;
  std::string marker;
  TStrings expected;
};

class KeepLinesContainingTest : public testing::TestWithParam<TKeepCase> {};

TEST_P(KeepLinesContainingTest, KeepsTheLinesWithTheMarker) {
  TLineList list;
  SetLines(list, GetParam().lines);
  RunOperation(list, TOperationId::KeepLinesContaining, {GetParam().marker});
  EXPECT_EQ(Lines(list), GetParam().expected);
}

// "На складе", "Яблоки На складе", "Груши", "на складе 3" in Windows-1251.
const std::string kInStock = "\xCD\xE0 \xF1\xEA\xEB\xE0\xE4\xE5";
const std::string kApplesInStock = "\xDF\xE1\xEB\xEE\xEA\xE8 " + kInStock;
const std::string kPears = "\xC3\xF0\xF3\xF8\xE8";
const std::string kLowerInStock = "\xED\xE0 \xF1\xEA\xEB\xE0\xE4\xE5 3";

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepLinesContainingTest,
    testing::Values(
        TKeepCase{"worked_example",
                  {kApplesInStock, kPears, kLowerInStock, kInStock},
                  kInStock,
                  {kApplesInStock, kInStock}},
        TKeepCase{"empty_marker_changes_nothing", {"a", "", "b"}, "", {"a", "", "b"}},
        TKeepCase{"absent_marker_empties_the_list", {"a", "b"}, "From:", {}},
        TKeepCase{"empty_lines_always_go", {"", "xy", ""}, "y", {"xy"}},
        TKeepCase{
            "adjacent_lines_without_marker", {"x1", "a", "b", "x2", "c", "d"}, "x", {"x1", "x2"}},
        TKeepCase{"blanks_are_searched", {"a b", "ab", " ab"}, " a", {" ab"}},
        TKeepCase{"case_sensitive", {"From: a", "from: b", "FROM: c"}, "From:", {"From: a"}},
        TKeepCase{"marker_longer_than_line", {"ab", "abc"}, "abc", {"abc"}},
        TKeepCase{"marker_at_both_ends", {"ab..", "..ab", ".a.b"}, "ab", {"ab..", "..ab"}},
        TKeepCase{"long_lines",
                  {std::string(100, 'a') + "b" + std::string(50, 'a'), std::string(100, 'a')},
                  "ab",
                  {std::string(100, 'a') + "b" + std::string(50, 'a')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeepLinesContainingTest, TellsTheObserversOnceIfALineWent) {
  TLineList list;
  SetLines(list, {"a1", "b", "a2", "c"});
  TCountingObserver observer;
  list.AddObserver(&observer);
  RunOperation(list, TOperationId::KeepLinesContaining, {""});
  RunOperation(list, TOperationId::KeepLinesContaining, {"z"});
  EXPECT_EQ(observer.resets, 1);
  EXPECT_EQ(Lines(list), TStrings{});
  list.RemoveObserver(&observer);
}

// Whether a delete-every may still fail, knowing how many lines there can be at most: only a
// pass that can start among them converts N.
struct TMayFailCase {
  const char* name;
  const char* step;
  const char* start;
  int64_t mostLines;
  bool mayFail;
};

class EveryNthMayFailTest : public testing::TestWithParam<TMayFailCase> {};

TEST_P(EveryNthMayFailTest, OnlyAPassAmongTheLinesThereCanBeMayFail) {
  TEveryNthLineWalk walk(GetParam().step, GetParam().start);
  walk.SetMostLines(GetParam().mostLines);
  EXPECT_EQ(walk.MayFail(), GetParam().mayFail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryNthMayFailTest,
    testing::Values(TMayFailCase{"bad_step_and_m_past_the_lines", "x", "2000000000", 1000, false},
                    TMayFailCase{"bad_step_and_m_plus_1_the_last_line", "x", "999", 1000, true},
                    TMayFailCase{"bad_step_and_m_the_last_line", "x", "1000", 1000, false},
                    TMayFailCase{"bad_step_without_a_bound", "x", "2000000000", INT64_MAX, true},
                    TMayFailCase{"bad_start_fails_at_the_second_line", "2", "y", 2, true},
                    TMayFailCase{"one_line_at_most", "x", "y", 1, false},
                    TMayFailCase{"empty_step_fails_with_two_lines", "", "5", 2, true},
                    TMayFailCase{"step_1_below_0", "1", "-3", 1000, true},
                    TMayFailCase{"good_texts", "2", "1", INT64_MAX, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
