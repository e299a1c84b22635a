// The line end finders and counter against the bytes they are defined by, with every pattern
// of line ends at every offset across the widths the processor tests at once.

#include "files/line_breaks.h"

#include <gtest/gtest.h>

#include <string>

using namespace vellumtrim;

namespace {

// The length 3 keeps the 0 byte in the set of bytes searched for; taken from the plain literal,
// the set would end before it. A text without a break gives its size, which is where a finder that
// returns `end` lands.
std::size_t FirstLineBreak(const std::string& text) {
  const std::size_t found = text.find_first_of(std::string("\r\n\0", 3));
  return found == std::string::npos ? text.size() : found;
}

// A CR LF pair is passed over whole, so in "\r\n\0" the answer is 2, the 0 byte. In "\r\r\n" it is
// 0, because the first CR is followed by another CR.
std::size_t FirstOddLineBreak(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return i;
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) return i;
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return i;
  }
  return text.size();
}

// A pair counts in all three fields: "\r\r\n" gives 2 CRs, 1 LF and 1 CR LF.
TBreakBytes BreakBytesOf(const std::string& text) {
  TBreakBytes counts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    counts.crs += text[i] == '\r';
    counts.lfs += text[i] == '\n';
    counts.crLfs += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
  }
  return counts;
}

struct TPatternCase {
  const char* name;
  std::string pattern;
};

class LineBreaksTest : public testing::TestWithParam<TPatternCase> {};

TEST_P(LineBreaksTest, FindTheFirstBreakAtEveryOffset) {
  for (std::size_t offset = 0; offset < 100; ++offset) {
    // Tail 0 puts the pattern at the very end, where a last CR has no byte after it to look at;
    // the longer tails give it ordinary bytes to be followed by.
    for (std::size_t tail : {0, 1, 40}) {
      const std::string text =
          std::string(offset, 'a') + GetParam().pattern + std::string(tail, 'b');
      const char* const begin = text.data();
      const char* const end = begin + text.size();
      EXPECT_EQ(FindLineBreak(begin, end) - begin, static_cast<long>(FirstLineBreak(text)))
          << "offset " << offset << ", tail " << tail;
      EXPECT_EQ(FindOddLineBreak(begin, end) - begin, static_cast<long>(FirstOddLineBreak(text)))
          << "offset " << offset << ", tail " << tail;
      // Counted, the pattern three times over: a CR LF across two of the widths counts once.
      const std::string thrice = text + text + text;
      const TBreakBytes counted = CountBreakBytes(thrice.data(), thrice.data() + thrice.size());
      const TBreakBytes expected = BreakBytesOf(thrice);
      EXPECT_EQ(counted.crs, expected.crs) << "offset " << offset << ", tail " << tail;
      EXPECT_EQ(counted.lfs, expected.lfs) << "offset " << offset << ", tail " << tail;
      EXPECT_EQ(counted.crLfs, expected.crLfs) << "offset " << offset << ", tail " << tail;
    }
  }
}

// In "high_bytes", 8D and 8A are CR and LF with the top bit set: a finder that dropped that bit
// would stop two bytes early. "none" expects the end itself.
INSTANTIATE_TEST_SUITE_P(
    Patterns, LineBreaksTest,
    testing::Values(TPatternCase{"none", ""}, TPatternCase{"cr_lf", "\r\n"},
                    TPatternCase{"cr_lf_twice", "\r\n\r\n"}, TPatternCase{"lone_lf", "\n"},
                    TPatternCase{"lone_cr", "\r"}, TPatternCase{"zero", std::string(1, '\0')},
                    TPatternCase{"cr_cr_lf", "\r\r\n"}, TPatternCase{"lf_cr_lf", "\n\r\n"},
                    TPatternCase{"cr_lf_then_zero", std::string("\r\n\0", 3)},
                    TPatternCase{"high_bytes", "\xF8\xF2\x8D\x8A\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
