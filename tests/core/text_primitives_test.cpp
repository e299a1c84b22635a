/*
 * Checks the byte-string helpers for copying, deleting, searching and measuring. Positions start
 * at 1, and both positions and lengths count bytes, which equals characters in a single-byte
 * encoding such as Windows-1251. Position 0 therefore is free to mean "not found". Copying and
 * deleting treat a start below 1 differently, and the line operations depend on that difference,
 * so the tables pin down the edges as well as the plain cases.
 */
#include "core/text_primitives.h"

#include <gtest/gtest.h>

using namespace vellumtrim;

namespace {

struct TCopyCase {
  const char* name;
  std::string s;
  int32_t index, count;
  std::string expected;
};

class TextCopyTest : public testing::TestWithParam<TCopyCase> {};

TEST_P(TextCopyTest, ClampsLikeTheTable) {
  const TCopyCase& c = GetParam();
  EXPECT_EQ(TextCopy(c.s, c.index, c.count), c.expected);
}

// A start below 1 is raised to 1 and the count stays as given, so start -5 with count 2 yields
// "ab" and not an empty text. The last row would overflow if start and count were added before
// clamping.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCopyTest,
    testing::Values(TCopyCase{"middle", "abcdef", 2, 3, "bcd"},
                    TCopyCase{"index_zero_keeps_count", "abcdef", 0, 3, "abc"},
                    TCopyCase{"negative_index_keeps_count", "abcdef", -5, 2, "ab"},
                    TCopyCase{"negative_count", "abcdef", 0, -1, ""},
                    TCopyCase{"count_past_end", "abcdef", 5, 10, "ef"},
                    TCopyCase{"last_char", "abcdef", 6, 1, "f"},
                    TCopyCase{"index_past_end", "abcdef", 7, 1, ""},
                    TCopyCase{"count_zero", "abcdef", 3, 0, ""},
                    TCopyCase{"count_minus_one", "abcdef", 3, -1, ""},
                    TCopyCase{"empty_text", "", 1, 5, ""},
                    TCopyCase{"extreme_values", "abcdef", INT32_MIN, INT32_MAX, "abcdef"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TDeleteCase {
  const char* name;
  std::string s;
  int32_t index, count;
  std::string expected;
};

class TextDeleteTest : public testing::TestWithParam<TDeleteCase> {};

TEST_P(TextDeleteTest, GuardsLikeTheTable) {
  const TDeleteCase& c = GetParam();
  // TextDelete edits its argument in place and the test parameter is const, so it works on a copy.
  std::string s = c.s;
  TextDelete(s, c.index, c.count);
  EXPECT_EQ(s, c.expected);
}

// A start below 1 deletes nothing here, where TextCopy would begin at 1. In huge_count, 3 +
// INT32_MAX does not fit in 32 bits, so the count has to be limited to the bytes that remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextDeleteTest,
    testing::Values(TDeleteCase{"middle", "abcdef", 2, 3, "aef"},
                    TDeleteCase{"all", "abcdef", 1, 6, ""},
                    TDeleteCase{"count_past_end", "abcdef", 5, 10, "abcd"},
                    TDeleteCase{"index_zero_does_nothing", "abcdef", 0, 3, "abcdef"},
                    TDeleteCase{"negative_index_does_nothing", "abcdef", -2, 4, "abcdef"},
                    TDeleteCase{"index_past_end", "abcdef", 7, 1, "abcdef"},
                    TDeleteCase{"count_zero", "abcdef", 2, 0, "abcdef"},
                    TDeleteCase{"negative_count", "abcdef", 2, -3, "abcdef"},
                    TDeleteCase{"empty_text", "", 1, 1, ""},
                    TDeleteCase{"huge_count", "abcdef", 3, INT32_MAX, "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TPosCase {
  const char* name;
  std::string sub, s;
  int32_t expected;
};

class TextPosTest : public testing::TestWithParam<TPosCase> {};

TEST_P(TextPosTest, FindsTheLeftmostOccurrence) {
  const TPosCase& c = GetParam();
  EXPECT_EQ(TextPos(c.sub, c.s), c.expected);
}

// "aa" occurs in "aaa" at 1 and at 2, and the leftmost must win. An empty search text gives 0, the
// same as no match.
INSTANTIATE_TEST_SUITE_P(Cases, TextPosTest,
                         testing::Values(TPosCase{"leftmost", "cd", "abcdcd", 3},
                                         TPosCase{"overlap", "aa", "aaa", 1},
                                         TPosCase{"case_sensitive", "B", "abc", 0},
                                         TPosCase{"longer_than_text", "abcd", "abc", 0},
                                         TPosCase{"empty_sub", "", "abc", 0},
                                         TPosCase{"empty_text", "a", "", 0},
                                         TPosCase{"high_bytes", "\xEF\xF2", "\xE0\xEF\xF2", 2},
                                         TPosCase{"at_end", "f", "abcdef", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextLengthTest, CountsBytes) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("\xCF\xF0\xE8"), 3);
}

// The marker follows five million other bytes, so its 1-based position is 5,000,001; the result
// must not be narrowed or the search cut short on long lines.
TEST(TextPosTest, FindsAMarkerFarIntoALongLine) {
  std::string line(5'000'000, 'a');
  line += "From:";
  EXPECT_EQ(TextPos("From:", line), 5'000'001);
}

}  // namespace
