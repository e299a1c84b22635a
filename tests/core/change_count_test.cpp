// A count before a change: a replacement counts the lines it would give other text, not those
// that only hold a match, and an extraction the lines it would make; its matcher finds every
// such line, and the quick test of a replacement by a pattern agrees with the rule it stands
// for.

#include "core/change_count.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/pattern_matcher.h"
#include "random_patterns.h"

using namespace vellumtrim;

namespace {

struct TWeightCase {
  const char* name;
  TOperationId id;
  const char* first;
  const char* second;
  bool ignoreCase;
  const char* line;
  std::size_t weight;
};

const TWeightCase kWeights[] = {
    {"text_replaced", TOperationId::ReplaceText, "b", "x", false, "abc", 1},
    {"text_absent", TOperationId::ReplaceText, "z", "x", false, "abc", 0},
    {"any_case_into_the_case_it_has", TOperationId::ReplaceText, "AB", "ab", true, "ab ab", 0},
    {"any_case_into_another_case", TOperationId::ReplaceText, "AB", "ab", true, "ab aB", 1},
    {"pattern_into_the_match_itself", TOperationId::ReplaceMatching, "[0-9]+", "$0", false,
     "a1 b22", 0},
    {"pattern_into_a_group_that_is_all_of_it", TOperationId::ReplaceMatching, "(b+)", "$1", false,
     "abba", 0},
    {"pattern_first_match_kept_second_changed", TOperationId::ReplaceMatching, "[0-9]", "1", false,
     "1 2", 1},
    {"pattern_into_a_longer_text_the_line_goes_on_with", TOperationId::ReplaceMatching, "a", "ab",
     false, "ab", 1},
    {"pattern_into_a_shorter_text_the_line_goes_on_with", TOperationId::ReplaceMatching, "ab", "a",
     false, "aba", 1},
    // Each match becomes other text, and yet the line comes out as it was.
    {"pattern_whose_changes_cancel_out", TOperationId::ReplaceMatching, "(a)|bb?", "$1b", false,
     "abb", 0},
    {"pattern_empty_matches_into_nothing", TOperationId::ReplaceMatching, "x?", "", false, "ab", 0},
    {"pattern_empty_matches_into_text", TOperationId::ReplaceMatching, "x?", "-", false, "ab", 1},
    {"pattern_in_any_case", TOperationId::ReplaceMatching, "B", "b", true, "abc", 0},
    {"extract_two", TOperationId::ExtractMatching, "[0-9]+", "", false, "a1 b22 c", 2},
    {"extract_none", TOperationId::ExtractMatching, "[0-9]+", "", false, "abc", 0},
    {"extract_no_empty_match", TOperationId::ExtractMatching, "[0-9]*", "", false, "a1b", 1},
};

class ChangeCountTest : public testing::TestWithParam<TWeightCase> {};

TEST_P(ChangeCountTest, CountsWhatTheOperationWouldMake) {
  const TWeightCase& c = GetParam();
  const TStageOptions options{.ignoreCase = c.ignoreCase};
  const TChangeCount count = ChangeCountOf(c.id, {c.first, c.second}, options);
  ASSERT_NE(count.matcher, nullptr);
  const bool found = count.matcher->Matches(c.line);
  const std::size_t weight = !found ? 0 : count.weight ? count.weight(c.line) : 1;
  EXPECT_EQ(weight, c.weight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeCountTest, testing::ValuesIn(kWeights),
                         [](const auto& info) { return std::string(info.param.name); });

// A replacement by a pattern counts a line exactly when its rule gives other text: random
// lines of a few letters, so that matches come often, side by side and empty.
TEST(ChangeCountRandomTest, APatternsReplacementCountsTheLinesItsRuleChanges) {
  const char* const replacements[] = {"$0", "a", "ab", "", "$1", "${1}$0", "b$0", "$0$0", "\\n"};
  std::mt19937 random(40);
  std::vector<std::string> lines(400);
  for (std::string& line : lines) {
    line.resize(random() % 9);
    for (char& c : line) c = "ab c"[random() % 4];
  }
  for (const char* pattern : kRandomPatterns) {
    for (const char* with : replacements) {
      SCOPED_TRACE(std::string(pattern) + " into " + with);
      TLineStage stage;
      TLineList::TLineWeight weight;
      try {
        stage = MakeStage(TOperationId::ReplaceMatching, {pattern, with});
        weight = ChangeCountOf(TOperationId::ReplaceMatching, {pattern, with}, {}).weight;
      } catch (const EPatternError&) {
        continue;  // a pattern that does not compile, a group it lacks
      }
      const TLineRewrite& rewrite = std::get<TRewriteStage>(stage).rewrite;
      for (const std::string& line : lines) {
        const TLinePieces pieces = rewrite(line);
        std::string made;
        for (int i = 0; i < pieces.count; ++i) made += pieces.part[i];
        ASSERT_EQ(weight(line), made == line ? 0U : 1U) << "line '" << line << "'";
      }
    }
  }
}

}  // namespace
