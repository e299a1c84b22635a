#include <gtest/gtest.h>

#include <functional>

#include "core/operation_catalogue.h"
#include "operations_test_support.h"

using namespace vellumtrim;
using namespace operations_test;

namespace {

using TOperation = std::function<void(TLineList&)>;

struct TRewriteCase {
  const char* name;
  TOperation operation;
  TStrings lines;
  TStrings expected;
};

class RewriteTest : public testing::TestWithParam<TRewriteCase> {};

TEST_P(RewriteTest, RewritesEveryLineAndKeepsTheCount) {
  TLineList list;
  SetLines(list, GetParam().lines);
  GetParam().operation(list);
  EXPECT_EQ(Lines(list), GetParam().expected);
}

TOperation First(std::string k) {
  return [k](TLineList& l) { RunOperation(l, TOperationId::DeleteFirstChars, {k}); };
}
TOperation Last(std::string k) {
  return [k](TLineList& l) { RunOperation(l, TOperationId::DeleteLastChars, {k}); };
}
TOperation At(std::string k, std::string p) {
  return [k, p](TLineList& l) { RunOperation(l, TOperationId::DeleteCharsAt, {k, p}); };
}
TOperation After(std::string marker) {
  return [marker](TLineList& l) { RunOperation(l, TOperationId::InsertSemicolonAfter, {marker}); };
}
TOperation Before(std::string marker) {
  return [marker](TLineList& l) { RunOperation(l, TOperationId::InsertSemicolonBefore, {marker}); };
}
TOperation From25(std::string marker) {
  return [marker](TLineList& l) {
    RunOperation(l, TOperationId::InsertSemicolonBeforeFromColumn25, {marker});
  };
}
TOperation Prepend(std::string text) {
  return [text](TLineList& l) { RunOperation(l, TOperationId::PrependToEachLine, {text}); };
}
TOperation Append(std::string text) {
  return [text](TLineList& l) { RunOperation(l, TOperationId::AppendToEachLine, {text}); };
}

const TStrings kWorkedLines{"abcdef", "abc", "ab", ""};

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, RewriteTest,
    testing::Values(
        TRewriteCase{"delete_first_2", First("2"), kWorkedLines, {"cdef", "c", "", ""}},
        TRewriteCase{"delete_last_2", Last("2"), kWorkedLines, {"abcd", "a", "", ""}},
        TRewriteCase{"delete_last_3", Last("3"), kWorkedLines, {"abc", "", "ab", ""}},
        TRewriteCase{"delete_at_2_from_2", At("2", "2"), kWorkedLines, {"adef", "a", "a", ""}},
        TRewriteCase{
            "append_semicolon", Append(";"), {"alpha", "", "beta"}, {"alpha;", ";", "beta;"}},
        TRewriteCase{
            "prepend_number_sign", Prepend("#"), {"alpha", "", "beta"}, {"#alpha", "#", "#beta"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows-1251: "товара", " шт", "5 товара 10 шт", "Гвозди товара", "Гвозди 5 шт",
// "Гвозд", "Гвозди".
const std::string kGoods = "\xF2\xEE\xE2\xE0\xF0\xE0";
const std::string kPieces = " \xF8\xF2";
const std::string kNails = "\xC3\xE2\xEE\xE7\xE4\xE8";
const std::string kNail = "\xC3\xE2\xEE\xE7\xE4";
const TStrings kSemicolonLines{"5 " + kGoods + " 10" + kPieces, kNails + " " + kGoods,
                               kNails + " 5" + kPieces, "12345", ""};

// "Винт М4х10 (200 шт/кор.)" (24 characters), " 15 шт", " остаток", "Гайка М4 30 шт".
const std::string kScrewHead = "\xC2\xE8\xED\xF2 \xCC\x34\xF5\x31\x30 (200 \xF8\xF2/\xEA\xEE\xF0.)";
const std::string kRemainder = " \xEE\xF1\xF2\xE0\xF2\xEE\xEA";
const std::string kNut = "\xC3\xE0\xE9\xEA\xE0 \xCC\x34 30" + kPieces;

INSTANTIATE_TEST_SUITE_P(
    SemicolonTables, RewriteTest,
    testing::Values(TRewriteCase{"after_goods",
                                 After(kGoods),
                                 kSemicolonLines,
                                 {"5 " + kGoods + ";10" + kPieces, kNails + " " + kGoods + ";",
                                  kNail + "; 5" + kPieces, "12345;", ";"}},
                    TRewriteCase{"before_pieces",
                                 Before(kPieces),
                                 kSemicolonLines,
                                 {"5 " + kGoods + " 10;" + kPieces, ";" + kNails + " " + kGoods,
                                  kNails + " 5;" + kPieces, ";12345", ";"}},
                    TRewriteCase{"before_pieces_from_column_25",
                                 From25(kPieces),
                                 {kScrewHead + " 15" + kPieces, kNut, kScrewHead + kRemainder},
                                 {kScrewHead + " 15;" + kPieces, kNut + ";",
                                  kScrewHead + ";" + kRemainder}}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string k24 = "abcdefghijklmnopqrstuvwx";

INSTANTIATE_TEST_SUITE_P(
    Edges, RewriteTest,
    testing::Values(
        TRewriteCase{"first_0_changes_nothing", First("0"), kWorkedLines, kWorkedLines},
        TRewriteCase{"first_negative_changes_nothing", First("-3"), kWorkedLines, kWorkedLines},
        TRewriteCase{"first_beyond_every_line", First("$7FFFFFFF"), kWorkedLines, {"", "", "", ""}},
        TRewriteCase{"last_3_keeps_2_empties_3", Last("3"), {"ab", "abc"}, {"ab", ""}},
        TRewriteCase{"last_largest", Last("2147483647"), {"ab"}, {"ab"}},
        TRewriteCase{"last_lowest", Last("-2147483648"), {"ab"}, {"ab"}},
        TRewriteCase{"at_position_0", At("2", "0"), {"abc"}, {"abc"}},
        TRewriteCase{"at_position_past_end", At("1", "4"), {"abc"}, {"abc"}},
        TRewriteCase{"at_last_position", At("1", "3"), {"abc"}, {"ab"}},
        TRewriteCase{"at_count_past_end_cuts", At("99", "3"), {"abcdef"}, {"ab"}},
        TRewriteCase{"at_count_0", At("0", "1"), {"abc"}, {"abc"}},
        TRewriteCase{"at_blank_and_hex_texts", At(" 2", "x2"), {"abcd"}, {"ad"}},
        TRewriteCase{"after_marker_at_end", After("cd"), {"abcd"}, {"abcd;"}},
        TRewriteCase{"after_marker_then_one_more", After("cd"), {"abcde"}, {"abcd;"}},
        TRewriteCase{"after_first_occurrence_only", After("a"), {"xaxa"}, {"xa;a"}},
        TRewriteCase{
            "after_absent_replaces_at_marker_length", After("zzz"), {"abcdef"}, {"ab;def"}},
        TRewriteCase{"after_absent_line_of_marker_length", After("zzz"), {"abc"}, {"ab;"}},
        TRewriteCase{"after_absent_short_line", After("zzz"), {"ab", "a", ""}, {"ab;", "a;", ";"}},
        TRewriteCase{"before_absent_goes_first", Before("z"), {"ab", ""}, {";ab", ";"}},
        TRewriteCase{"before_first_occurrence_only", Before("b"), {"abab"}, {"a;bab"}},
        TRewriteCase{"from_25_line_of_24", From25("x"), {k24}, {k24 + ";"}},
        TRewriteCase{"from_25_short_lines", From25("x"), {"ab", ""}, {"ab;", ";"}},
        TRewriteCase{"from_25_line_of_25_without_marker", From25("z"), {k24 + "y"}, {k24 + ";y"}},
        TRewriteCase{
            "from_25_marker_at_column_24_unseen", From25("xy"), {k24 + "y!"}, {k24 + ";y!"}},
        TRewriteCase{"from_25_marker_at_column_25", From25("y!"), {k24 + "y!"}, {k24 + ";y!"}},
        TRewriteCase{
            "from_25_later_marker", From25("!"), {"!" + k24 + "ab!c!"}, {"!" + k24 + "ab;!c!"}},
        TRewriteCase{"prepend_empty_text", Prepend(""), {"a", ""}, {"a", ""}},
        TRewriteCase{"append_empty_text", Append(""), {"a", ""}, {"a", ""}},
        TRewriteCase{"prepend_to_empty_list", Prepend("#"), {}, {}},
        TRewriteCase{
            "prepend_cut_at_zero_byte_drops_line", Prepend(std::string("x\0y", 3)), {"a"}, {"x"}},
        TRewriteCase{"text_cut_at_zero_byte", Append(std::string("x\0y", 3)), {"a"}, {"ax"}},
        TRewriteCase{"twice_adds_two",
                     [](TLineList& l) {
                       Before("b")(l);
                       Before("b")(l);
                     },
                     {"ab", "x"},
                     {"a;;b", ";;x"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TRewriteErrorCase {
  const char* name;
  TOperation operation;
  TStrings lines;
  std::string error;  // "" for none
};

class RewriteErrorTest : public testing::TestWithParam<TRewriteErrorCase> {};

TEST_P(RewriteErrorTest, FailsBeforeAnyLineChanges) {
  TLineList list;
  SetLines(list, GetParam().lines);
  TCountingObserver observer;
  list.AddObserver(&observer);
  EXPECT_EQ(Outcome([&] { GetParam().operation(list); }), GetParam().error);
  EXPECT_EQ(Lines(list), GetParam().lines);
  EXPECT_TRUE(observer.changes.empty());
  EXPECT_EQ(observer.resets, 0);
  list.RemoveObserver(&observer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteErrorTest,
    testing::Values(TRewriteErrorCase{"first_not_a_number",
                                      First("2a"),
                                      {"abc", "de"},
                                      "EConvertError: '2a' is not a valid integer value"},
                    TRewriteErrorCase{"last_blank_after_number",
                                      Last("2 "),
                                      {"abc"},
                                      "EConvertError: '2 ' is not a valid integer value"},
                    TRewriteErrorCase{"at_bad_count_named_first",
                                      At("k", "p"),
                                      {"abc"},
                                      "EConvertError: 'k' is not a valid integer value"},
                    TRewriteErrorCase{"at_bad_position",
                                      At("1", "-$1"),
                                      {"abc"},
                                      "EConvertError: '-$1' is not a valid integer value"},
                    TRewriteErrorCase{"first_out_of_range",
                                      First("2147483648"),
                                      {"abc"},
                                      "EConvertError: '2147483648' is not a valid integer value"},
                    TRewriteErrorCase{"first_empty_list", First("bad"), {}, ""},
                    TRewriteErrorCase{"first_empty_text", First(""), {"abc"}, ""},
                    TRewriteErrorCase{"last_empty_list", Last("bad"), {}, ""},
                    TRewriteErrorCase{"at_empty_count_bad_position", At("", "bad"), {"abc"}, ""},
                    TRewriteErrorCase{"at_bad_count_empty_position", At("bad", ""), {"abc"}, ""},
                    TRewriteErrorCase{"after_empty_marker", After(""), {"abc"}, ""},
                    TRewriteErrorCase{"before_empty_marker", Before(""), {"abc"}, ""},
                    TRewriteErrorCase{"from_25_empty_marker", From25(""), {"abc"}, ""},
                    TRewriteErrorCase{"before_empty_list", Before("x"), {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RewriteTest, TellsTheObserversOnceAboutEveryLine) {
  TLineList list;
  SetLines(list, {"ab", "cd", "ef"});
  TCountingObserver observer;
  list.AddObserver(&observer);
  RunOperation(list, TOperationId::DeleteFirstChars, {"1"});
  RunOperation(list, TOperationId::InsertSemicolonBefore, {"d"});
  RunOperation(list, TOperationId::PrependToEachLine, {"#"});
  using TChanges = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(observer.changes, (TChanges{{0, 2}, {0, 2}, {0, 2}}));
  EXPECT_EQ(observer.resets, 0);
  // An empty text (the input dialog cancelled) changes no line, and the list tells nobody:
  // the window makes no undo step of it.
  const uint64_t changes = list.ChangeCount();
  RunOperation(list, TOperationId::PrependToEachLine, {""});
  RunOperation(list, TOperationId::AppendToEachLine, {""});
  EXPECT_EQ(list.ChangeCount(), changes);
  EXPECT_EQ(observer.changes.size(), 3u);
  list.RemoveObserver(&observer);
}

}  // namespace
