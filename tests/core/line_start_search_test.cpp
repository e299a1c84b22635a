/*
 * Checks a search for the next line that begins with typed text. Each table case gives the lines,
 * the forms each typed character may take, a start row and the expected row; Typed builds the
 * prefix and TLines stands in for a line list. Those cases run without a time limit, so their
 * answers depend on the lines alone, while the last test passes an expired deadline to check where
 * the search stops.
 */
#include "core/line_start_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vellumtrim;

namespace {

// Lines held as strings, read as the search reads a line list.
struct TLines {
  std::vector<std::string> lines;
  int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
  // The view points into the stored string, so it lasts only until that line is changed; the index
  // is not checked.
  std::string_view LineAt(int32_t index) const { return lines[static_cast<size_t>(index)]; }
};

// Windows-1251: "Я" is 0xDF, "я" 0xFF; UTF-8: "я" is D1 8F, "Я" D0 AF.
TTypedStart Typed(const std::vector<std::vector<std::string>>& characters) {
  TTypedStart typed;
  for (const auto& forms : characters) typed.AddCharacter(forms);
  return typed;
}

const auto kNoDeadline = std::chrono::steady_clock::time_point::max();

struct TSearchCase {
  const char* name;
  std::vector<std::string> lines;
  // One inner list for each typed character, holding its interchangeable forms, which may be
  // several bytes long. A character with no forms matches no line, not even an empty one.
  std::vector<std::vector<std::string>> typed;
  // The start row is itself a candidate, and rows before it come last: from 1 in three lines, a
  // match only at row 0 is still found.
  int32_t from;
  std::optional<int32_t> found;
};

class LineStartSearchTest : public testing::TestWithParam<TSearchCase> {};

TEST_P(LineStartSearchTest, FindsTheNextLineThatBeginsWithTheTypedText) {
  const TLines lines{GetParam().lines};
  EXPECT_EQ(FindLineBeginningWith(lines, Typed(GetParam().typed), GetParam().from, kNoDeadline),
            GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineStartSearchTest,
    testing::Values(
        TSearchCase{"first_from_the_top", {"beta", "alpha", "apple"}, {{"a", "A"}}, 0, 1},
        TSearchCase{"the_start_row_itself", {"beta", "alpha", "apple"}, {{"a"}}, 1, 1},
        TSearchCase{"after_the_start_row", {"beta", "alpha", "apple"}, {{"a"}}, 2, 2},
        TSearchCase{"wraps_round", {"alpha", "beta", "gamma"}, {{"a"}}, 1, 0},
        TSearchCase{"other_case_form", {"beta", "Alpha"}, {{"a", "A"}}, 0, 1},
        TSearchCase{"two_characters", {"ab", "ac", "ad"}, {{"a"}, {"d"}}, 0, 2},
        TSearchCase{"longer_than_the_line", {"a", "ab"}, {{"a"}, {"b"}}, 0, 1},
        TSearchCase{"windows_1251_any_case", {"x", "\xDF\xF1\xED\xEE"}, {{"\xFF", "\xDF"}}, 0, 1},
        TSearchCase{"utf8_forms_of_two_bytes",
                    {"\xD1\x8F", "\xD0\xAF\xD1\x81"},
                    {{"\xD0\xAF", "\xD1\x8F"}, {"\xD1\x81"}},
                    0,
                    1},
        TSearchCase{"no_line_begins_so", {"alpha", "beta"}, {{"z"}}, 0, std::nullopt},
        TSearchCase{"character_without_forms", {"alpha", ""}, {{}}, 0, std::nullopt},
        TSearchCase{"empty_list", {}, {{"a"}}, 0, std::nullopt},
        TSearchCase{"start_outside_the_list", {"alpha", "beta"}, {{"b"}}, 7, 1}),
    [](const testing::TestParamInfo<TSearchCase>& info) { return std::string(info.param.name); });

// Past its deadline the search gives up after one run of lines, wherever the match is, so that
// a key typed in a list of any length costs a bounded time.
TEST(LineStartSearchBoundTest, GivesUpAfterOneRunOnceTheDeadlineHasPassed) {
  TLines lines;
  lines.lines.assign(3 * kLinesBetweenClockLooks, "no");
  const int32_t inFirstRun = kLinesBetweenClockLooks - 1;
  // Row 5 of the second run, out of reach for a search from row 0 that stops after one run.
  const int32_t past = kLinesBetweenClockLooks + 5;
  lines.lines[static_cast<size_t>(past)] = "yes";
  const TTypedStart typed = Typed({{"y"}});
  const auto passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(FindLineBeginningWith(lines, typed, 0, passed), std::nullopt);
  EXPECT_EQ(FindLineBeginningWith(lines, typed, 0, kNoDeadline), past);
  // An expired deadline must not hide a match on the last row of the first run.
  lines.lines[static_cast<size_t>(inFirstRun)] = "yes";
  EXPECT_EQ(FindLineBeginningWith(lines, typed, 0, passed), inFirstRun);
}

}  // namespace
