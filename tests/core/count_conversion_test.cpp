/*
 * Runs text-to-count conversion through two tables, one of texts that must give a number and one
 * of texts that must be refused. Each text goes to both the throwing and the optional-returning
 * parser, so the two cannot drift apart on a listed case. Formatting back to decimal is checked
 * separately at the ends of the 32-bit range.
 */
#include "core/count_conversion.h"

#include <gtest/gtest.h>

#include "core/errors.h"

using namespace vellumtrim;

namespace {

// The name becomes the test's suffix, so it must be unique in the table and hold just letters,
// digits and underscores.
struct TValidCase {
  const char* name;
  std::string text;
  int32_t expected;
};

class ParseCountValidTest : public testing::TestWithParam<TValidCase> {};

TEST_P(ParseCountValidTest, GivesTheNumber) {
  EXPECT_EQ(ParseCount(GetParam().text), GetParam().expected);
  EXPECT_EQ(TryParseCount(GetParam().text), GetParam().expected);
}

// Hex fills all 32 bits and is read as two's complement, so $80000000 is INT32_MIN, while decimal
// 2147483648 is refused below. Leading zeros do not count towards the width.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCountValidTest,
    testing::Values(TValidCase{"leading_blank", " 12", 12}, TValidCase{"blank_minus", " -5", -5},
                    TValidCase{"plus", "+7", 7}, TValidCase{"minus_zero", "-0", 0},
                    TValidCase{"leading_zeros", "007", 7}, TValidCase{"zero", "0", 0},
                    TValidCase{"dollar_hex", "$1F", 31}, TValidCase{"x_hex", "x1f", 31},
                    TValidCase{"capital_0x_hex", "0X1f", 31}, TValidCase{"lower_0x", "0x20", 32},
                    TValidCase{"capital_x", "X20", 32}, TValidCase{"all_ones", "$FFFFFFFF", -1},
                    TValidCase{"hex_sign_bit", "$80000000", INT32_MIN},
                    TValidCase{"hex_leading_zeros", "$000000000001", 1},
                    TValidCase{"max", "2147483647", INT32_MAX},
                    TValidCase{"min", "-2147483648", INT32_MIN},
                    TValidCase{"many_blanks", "     3", 3}),
    [](const auto& info) { return std::string(info.param.name); });

class ParseCountInvalidTest : public testing::TestWithParam<std::pair<const char*, std::string>> {};

// The message must quote the whole input, blanks included: "12 " gives "'12 ' is not a valid
// integer value".
TEST_P(ParseCountInvalidTest, FailsQuotingTheTextAsPassed) {
  const std::string& text = GetParam().second;
  try {
    ParseCount(text);
    FAIL() << "no error for '" << text << "'";
  } catch (const EConvertError& error) {
    EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
  }
  EXPECT_EQ(TryParseCount(text), std::nullopt);
}

// Blanks may lead but not follow, a tab is no blank, and a sign cannot precede hex. $100000000
// needs 33 bits, one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCountInvalidTest,
    testing::Values(std::pair{"too_big", "2147483648"}, std::pair{"too_small", "-2147483649"},
                    std::pair{"trailing_blank", "12 "}, std::pair{"two_numbers", "1 2"},
                    std::pair{"blank_after_sign", "- 5"}, std::pair{"sign_before_hex", "-$10"},
                    std::pair{"sign_before_0x", "+0x1"}, std::pair{"bare_dollar", "$"},
                    std::pair{"bare_0x", "0x"}, std::pair{"letter_after", "12a"},
                    std::pair{"blanks_only", "   "}, std::pair{"empty", ""},
                    std::pair{"tab", "\t5"}, std::pair{"hex_too_big", "$100000000"},
                    std::pair{"bare_sign", "-"}, std::pair{"exponent", "5e2"},
                    std::pair{"units", "500px"}, std::pair{"double_sign", "--5"}),
    [](const auto& info) { return std::string(info.param.first); });

// Callers that catch the general Exception must also receive conversion failures.
TEST(ParseCountTest, ConversionErrorIsAnException) { EXPECT_THROW(ParseCount("x"), Exception); }

// INT32_MIN has no positive counterpart in 32 bits, so formatting by plain negation would fail
// here.
TEST(FormatCountTest, WritesPlainDecimal) {
  EXPECT_EQ(FormatCount(0), "0");
  EXPECT_EQ(FormatCount(42), "42");
  EXPECT_EQ(FormatCount(-7), "-7");
  EXPECT_EQ(FormatCount(INT32_MIN), "-2147483648");
  EXPECT_EQ(FormatCount(INT32_MAX), "2147483647");
}

}  // namespace
