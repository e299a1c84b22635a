// The searches behind the filters: a marker filtered by any two of its bytes, several markers at
// once, a marker in any case, the texts a pattern's every match holds, and which patterns may
// search many lines at once.

#include "core/line_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/marker_search.h"
#include "core/pattern_matcher.h"
#include "core/required_literals.h"

using namespace vellumtrim;

namespace {

// Random texts of a few letters, so that markers and their look-alikes occur often, across
// the widths searched at once.
std::string RandomText(std::mt19937& random, const std::string& letters) {
  std::string text(random() % 120, ' ');
  for (char& c : text) c = letters[random() % letters.size()];
  return text;
}

TEST(MarkerProbeTest, AnyTwoPlacesFindWhatFindFinds) {
  std::mt19937 random(301);
  for (const std::string marker : {"ab", "aba", "From:", "abcab", "bbbbbba"}) {
    for (std::size_t first = 0; first < marker.size(); ++first) {
      for (std::size_t second = first + 1; second < marker.size(); ++second) {
        for (int round = 0; round < 200; ++round) {
          const std::string text = RandomText(random, "abFrom:");
          ASSERT_EQ(FindMarkerBy(text, marker, {first, second}), text.find(marker))
              << marker << " by " << first << "," << second << " in '" << text << "'";
        }
      }
    }
  }
}

TEST(MarkerProbeTest, TheRarestBytesOfTheSampleAreChosen) {
  const std::string sample = "aaaaaaaa bbbbbb ccc ::";
  EXPECT_EQ(RarestBytesOf("ab:c", sample).first, 2u);   // ":"
  EXPECT_EQ(RarestBytesOf("ab:c", sample).second, 3u);  // "c"
  // A byte repeated is no second filter: the rarest other one is.
  const TMarkerProbe repeated = RarestBytesOf("::a", sample);
  EXPECT_EQ(repeated.second, 2u);
  // Without a sample, the first and the last.
  EXPECT_EQ(RarestBytesOf("abc", {}).first, 0u);
  EXPECT_EQ(RarestBytesOf("abc", {}).second, 2u);
}

TEST(AnyMarkerTest, FindsTheLeftmostOfSeveral) {
  std::mt19937 random(302);
  const std::vector<std::string> markers = {"ERROR", "WARN", "ab", "ba"};
  std::vector<std::string_view> views(markers.begin(), markers.end());
  std::vector<TMarkerProbe> probes;
  for (const std::string& m : markers) probes.push_back(RarestBytesOf(m, {}));
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, "ERWANab ");
    const std::size_t count = 1 + random() % markers.size();
    std::size_t at = std::string::npos;
    std::size_t which = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t found = text.find(markers[k]);
      if (found < at) at = found, which = k;
    }
    const TAnyMarkerHit hit = FindAnyMarker(text, views.data(), probes.data(), count);
    ASSERT_EQ(hit.at, at) << "'" << text << "'";
    if (at != std::string::npos) {
      ASSERT_EQ(hit.marker, which) << "'" << text << "'";
    }
  }
}

// A fold made here by rule: ASCII letters to lower case, and three bytes that fold alike
// ("1", "2", "3" to "1"), more forms than the search filters by.
TByteFold TestFold() {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) {
    fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  fold['2'] = fold['3'] = '1';
  return fold;
}

std::string Folded(std::string text, const TByteFold& fold) {
  for (char& c : text) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  return text;
}

TEST(FoldedMarkerTest, FindsTheMarkerInAnyCase) {
  std::mt19937 random(303);
  const TByteFold fold = TestFold();
  for (const std::string marker : {"a", "aB", "From:", "123", "1a2", "zz"}) {
    const auto matcher = FoldedMarkerMatcher(marker, fold);
    for (int round = 0; round < 500; ++round) {
      const std::string text = RandomText(random, "aAbBfFrRoOmM:123zZ");
      const std::size_t expected = Folded(text, fold).find(Folded(marker, fold));
      if (round == 250) matcher->RankBytesBy(text);
      ASSERT_EQ(matcher->Find(text).at, expected) << marker << " in '" << text << "'";
      ASSERT_EQ(matcher->Matches(text), expected != std::string::npos);
    }
  }
}

struct TRequiredCase {
  const char* pattern;
  std::vector<std::string> texts;
};

class RequiredLiteralsTest : public testing::TestWithParam<TRequiredCase> {};

TEST_P(RequiredLiteralsTest, AreTheTextsEveryMatchHolds) {
  EXPECT_EQ(RequiredLiterals(GetParam().pattern, TCharacterUnit::Utf8), GetParam().texts)
      << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RequiredLiteralsTest,
    testing::Values(TRequiredCase{"[0-9]{4}-[0-9]{2}-[0-9]{2} (ERROR|WARN)", {"ERROR", "WARN"}},
                    TRequiredCase{"From: .*@", {"From: "}},
                    TRequiredCase{"abc?d", {"ab"}},       // "c" may be missing
                    TRequiredCase{"xy+z", {"xy"}},        // "y" repeats, "z" apart
                    TRequiredCase{"a.b|cd", {}},          // either side may match
                    TRequiredCase{"(ab|c)", {}},          // "c" is too short to search
                    TRequiredCase{"(ERROR|WARN)?x", {}},  // the group may be missing
                    TRequiredCase{"\\.txt$", {".txt"}},   // an escaped character is itself
                    TRequiredCase{"\\d+ шт", {" шт"}},    // a letter of two bytes whole
                    TRequiredCase{"товар?ы", {"това"}},   // "р" is optional, not its byte
                    TRequiredCase{"(?i)error", {}},       // options are not judged
                    TRequiredCase{"\\x41BC", {}},         // nor escapes with arguments
                    TRequiredCase{"[ab]cd[ef]", {"cd"}}));

struct TBlocksCase {
  const char* pattern;
  TLineMatcher::TBlocks blocks;
};

class PatternBlocksTest : public testing::TestWithParam<TBlocksCase> {};

TEST_P(PatternBlocksTest, SearchesBlocksOnlyWhereTheLinesAloneGiveTheSame) {
  EXPECT_EQ(PatternMatcher(GetParam().pattern, {})->SearchesBlocks(), GetParam().blocks)
      << GetParam().pattern;
}

using TBlocks = TLineMatcher::TBlocks;
INSTANTIATE_TEST_SUITE_P(Patterns, PatternBlocksTest,
                         testing::Values(TBlocksCase{"^a.*b$", TBlocks::LineEndsBetween},
                                         TBlocksCase{"(ab|cd)\\s+\\1", TBlocks::LineEndsBetween},
                                         TBlocksCase{"(?<!\\s)a", TBlocks::None},
                                         TBlocksCase{"a(?=b)", TBlocks::None},
                                         TBlocksCase{"\\Aa", TBlocks::None},
                                         TBlocksCase{"a\\z", TBlocks::None},
                                         TBlocksCase{"a*+b", TBlocks::None},
                                         TBlocksCase{"\\\\A", TBlocks::LineEndsBetween}));

TEST(PatternMatcherTest, FindsAMatchOfALineInABlockOfLines) {
  const auto matcher = PatternMatcher("^b.*(ERROR|WARN)$", {});
  const std::string block = "a ERROR\r\nb x WARN\nb ERROR y\rb ERROR";
  const TLineMatcher::THit hit = matcher->Find(block);
  EXPECT_EQ(block.substr(hit.at, hit.length), "b x WARN");
  EXPECT_EQ(matcher->Find("b ERROR y\r").at, std::string::npos);
  EXPECT_TRUE(matcher->Matches("b ERROR"));
}

// A block of lines whose last line is empty ends right after the line end before it.
TEST(PatternMatcherTest, FindsAnEmptyLineThatEndsTheBlock) {
  const auto matcher = PatternMatcher("^$", {});
  for (const std::string block : {"a\n", "a\r\n", "a\r", "\n"}) {
    SCOPED_TRACE(block.size());
    const TLineMatcher::THit hit = matcher->Find(block);
    EXPECT_EQ(hit.at, block == "\n" ? 0 : block.size());
    EXPECT_EQ(hit.length, 0u);
  }
  EXPECT_TRUE(matcher->Matches(""));
  EXPECT_FALSE(matcher->Matches("a"));
}

TEST(PatternMatcherTest, AnyCaseInASingleByteEncodingFollowsItsFold) {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) fold[b] = static_cast<unsigned char>(b);
  for (std::size_t b = 0xC0; b < 0xE0; ++b) fold[b] = static_cast<unsigned char>(b + 0x20);
  TPatternOptions options;
  options.ignoreCase = true;
  options.byteFold = &fold;
  const auto matcher = PatternMatcher("^\xF2[\xE0-\xFF]+ 1", options);  // "^т[а-я]+ 1"
  EXPECT_TRUE(matcher->Matches("\xD2\xCE\xC2\xC0\xD0 1"));              // "ТОВАР 1"
  EXPECT_FALSE(matcher->Matches("\xD2\xCE\xC2\xC0\xD0 2"));
}

TEST(PatternMatcherTest, APatternThatDoesNotCompileNamesItsCharacterAndTheReason) {
  TPatternOptions utf8;
  utf8.unit = TCharacterUnit::Utf8;
  try {
    PatternMatcher("шт(", utf8);
    FAIL() << "compiled";
  } catch (const EPatternError& error) {
    EXPECT_STREQ(error.what(),
                 "Регулярное выражение: ошибка у символа 4: missing closing parenthesis");
  }
}

}  // namespace
