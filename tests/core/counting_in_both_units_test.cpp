// The operations that count, over the same bytes in both units: one byte a character
// (Windows-1251), or one UTF-8 sequence a character, with a byte that begins no valid
// sequence counting as one.

#include <gtest/gtest.h>

#include <random>

#include "core/operation_catalogue.h"
#include "core/utf8_characters.h"
#include "operations_test_support.h"

using namespace vellumtrim;
using namespace operations_test;

namespace {

// "Товар" and "шт" in UTF-8; a 3-byte euro sign and a 4-byte emoji.
const std::string kGoods = "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80";
// Five bytes but three characters. When InsertSemicolonAfter does not find this marker, the
// marker's length picks the place: in kGoods the semicolon replaces the fifth byte in one unit and
// the third character in the other.
const std::string kPieces = " \xD1\x88\xD1\x82";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kSmile = "\xF0\x9F\x98\x80";
// After three kGoods, 15 characters, nine dots make 24, so a marker that follows starts exactly at
// column 25 in characters.
const std::string kDots9(9, '.');
// After one kGoods these make 26 bytes but only 21 characters, so a marker that follows lies past
// column 25 in bytes and before it in characters.
const std::string kDots16(16, '.');

// The texts joined. Built with append: GCC 12 at -O3 warns falsely on chains of operator+.
template <typename... TTexts>
std::string Cat(const TTexts&... texts) {
  // A text passed as a literal is appended up to its first zero byte, so a text that holds one
  // must come as a std::string.
  std::string joined;
  (joined.append(texts), ...);
  return joined;
}

struct TCountingCase {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters and
  // digits, or an underscore.
  const char* name;
  TOperationId id;
  // A number of characters for the operations that delete, the marker for those that insert a
  // semicolon.
  std::string first;
  // The position, counted from 1, for DeleteCharsAt; empty in the cases of the other operations.
  std::string second;
  std::string line;
  std::string bytesResult;  // one byte a character
  std::string utf8Result;   // one UTF-8 sequence a character
};

class CountingInBothUnitsTest : public testing::TestWithParam<TCountingCase> {};

// Runs the case on a fresh list, so the two units don't affect each other. The checks are EXPECT
// because gtest's ASSERT can't be used in a function that returns a value.
std::string Outcome(const TCountingCase& c, TCharacterUnit unit) {
  TLineList list;
  // The same line twice: an operation that treated a later line differently from the first would
  // fail the comparison below.
  SetLines(list, {c.line, c.line});
  RunOperation(list, c.id, {c.first, c.second}, {unit});
  EXPECT_EQ(list.LineCount(), 2);
  EXPECT_EQ(list.GetLine(0), list.GetLine(1));
  return list.GetLine(0);
}

TEST_P(CountingInBothUnitsTest, CountsCharactersOfTheUnit) {
  EXPECT_EQ(Outcome(GetParam(), TCharacterUnit::Byte), GetParam().bytesResult);
  EXPECT_EQ(Outcome(GetParam(), TCharacterUnit::Utf8), GetParam().utf8Result);
}

using TId = TOperationId;

// The expected bytes are cut from the input by offset. Deleting 2 at position 2 of kGoods removes
// bytes 1 and 2 in one unit, and bytes 2 to 5, two whole letters, in the other. Asking for more
// than the line has differs by end: deleting the first 6 of 5 characters empties the line,
// deleting the last 6 leaves it whole. Where column 25 holds no marker, the semicolon goes after
// 24 characters, or at the end of a line of just 24.
INSTANTIATE_TEST_SUITE_P(
    Lines, CountingInBothUnitsTest,
    testing::Values(
        TCountingCase{"FirstThreeOfTwoByteLetters", TId::DeleteFirstChars, "3", "", kGoods,
                      kGoods.substr(3), kGoods.substr(6)},
        TCountingCase{"FirstOfThreeAndFourByteCharacters", TId::DeleteFirstChars, "1", "",
                      Cat(kEuro, kSmile, "a"), Cat(kEuro.substr(1), kSmile, "a"), Cat(kSmile, "a")},
        TCountingCase{"FirstMoreThanTheLineHas", TId::DeleteFirstChars, "6", "", kGoods,
                      kGoods.substr(6), ""},
        TCountingCase{"FirstZero", TId::DeleteFirstChars, "0", "", kGoods, kGoods, kGoods},
        TCountingCase{"FirstInvalidBytesCountOneEach", TId::DeleteFirstChars, "2", "",
                      Cat("\xD1\xE2\x82", kEuro), Cat("\x82", kEuro), Cat("\x82", kEuro)},
        TCountingCase{"LastOfFourByteCharacter", TId::DeleteLastChars, "1", "", Cat("a", kSmile),
                      Cat("a", kSmile.substr(0, 3)), "a"},
        TCountingCase{"LastAsManyAsTheLineHas", TId::DeleteLastChars, "5", "", kGoods,
                      kGoods.substr(0, 5), ""},
        TCountingCase{"LastMoreThanTheLineHasKeepsIt", TId::DeleteLastChars, "6", "", kGoods,
                      kGoods.substr(0, 4), kGoods},
        TCountingCase{"LastOfACutSequence", TId::DeleteLastChars, "2", "", "ab\xE2\x82", "ab",
                      "ab"},
        TCountingCase{"AtTwoTwoOfTovar", TId::DeleteCharsAt, "2", "2", kGoods,
                      Cat(kGoods.substr(0, 1), kGoods.substr(3)),
                      Cat(kGoods.substr(0, 2), kGoods.substr(6))},
        TCountingCase{"AtPastTheEnd", TId::DeleteCharsAt, "1", "6", kGoods,
                      Cat(kGoods.substr(0, 5), kGoods.substr(6)), kGoods},
        TCountingCase{"AtLastCharacterMoreThanLeft", TId::DeleteCharsAt, "9", "5", kGoods,
                      kGoods.substr(0, 4), kGoods.substr(0, 8)},
        TCountingCase{"AtPositionZero", TId::DeleteCharsAt, "2", "0", kGoods, kGoods, kGoods},
        TCountingCase{"AtSurrogateBytesCountOneEach", TId::DeleteCharsAt, "1", "2",
                      Cat("a\xED\xA0\x80", kEuro), Cat("a\xA0\x80", kEuro),
                      Cat("a\xA0\x80", kEuro)},
        TCountingCase{"From25MarkerFromColumn25InCharacters",
                      TId::InsertSemicolonBeforeFromColumn25, kPieces, "",
                      Cat(kGoods, kGoods, kGoods, kDots9, kPieces, "!"),
                      Cat(kGoods, kGoods, kGoods, kDots9, ";", kPieces, "!"),
                      Cat(kGoods, kGoods, kGoods, kDots9, ";", kPieces, "!")},
        TCountingCase{"From25MarkerBeforeColumn25InCharacters",
                      TId::InsertSemicolonBeforeFromColumn25, kPieces, "",
                      Cat(kGoods, kDots16, kPieces, "x"), Cat(kGoods, kDots16, ";", kPieces, "x"),
                      Cat(kGoods, kDots16, kPieces, ";x")},
        TCountingCase{
            "From25LineOf25Characters", TId::InsertSemicolonBeforeFromColumn25, "z", "",
            Cat(kGoods, kGoods, kGoods, kGoods, kGoods),
            Cat(kGoods, kGoods, kGoods.substr(0, 4), ";", kGoods.substr(4), kGoods, kGoods),
            Cat(kGoods, kGoods, kGoods, kGoods, kGoods.substr(0, 8), ";", kGoods.substr(8))},
        TCountingCase{"From25LineOf24Characters", TId::InsertSemicolonBeforeFromColumn25, "z", "",
                      Cat(kGoods, kGoods, kGoods, kGoods, kGoods.substr(0, 8)),
                      Cat(kGoods, kGoods, kGoods.substr(0, 4), ";", kGoods.substr(4), kGoods,
                          kGoods.substr(0, 8)),
                      Cat(kGoods, kGoods, kGoods, kGoods, kGoods.substr(0, 8), ";")},
        TCountingCase{"AfterMarkerDropsAWholeCharacter", TId::InsertSemicolonAfter, "a", "",
                      Cat("a", kEuro, "b"), Cat("a;", kEuro.substr(1), "b"), "a;b"},
        TCountingCase{"AfterAbsentMarkerCountsItsCharacters", TId::InsertSemicolonAfter, kPieces,
                      "", kGoods, Cat(kGoods.substr(0, 4), ";", kGoods.substr(5)),
                      Cat(kGoods.substr(0, 4), ";", kGoods.substr(6))},
        TCountingCase{"BeforeSearchesBytesInEither", TId::InsertSemicolonBefore, kPieces, "",
                      Cat("5", kPieces), Cat("5;", kPieces), Cat("5;", kPieces)}),
    [](const testing::TestParamInfo<TCountingCase>& info) { return info.param.name; });

// The bytes no operation touched stay as they were, however ill-formed: an operation never
// repairs or reencodes them.
TEST(CountingInBothUnitsTest, LeavesBytesItDoesNotCutAlone) {
  const std::string line = Cat("\xFF\xFE\xC0\xAF", kGoods, "\xED\xA0\x80");
  TLineList list;
  SetLines(list, {line});
  // The byte FF starts no sequence, so it goes alone as one character and the FE after it stays.
  RunOperation(list, TId::DeleteFirstChars, {"1"}, {TCharacterUnit::Utf8});
  EXPECT_EQ(list.GetLine(0), line.substr(1));
  // Works on what the first cut left. The surrogate at the end is no valid sequence, so only its
  // last byte goes: 17 bytes become 16, then 15.
  RunOperation(list, TId::DeleteLastChars, {"1"}, {TCharacterUnit::Utf8});
  EXPECT_EQ(list.GetLine(0), line.substr(1, line.size() - 2));
}

struct TSequenceCase {
  const char* name;
  std::string bytes;
  // Must add up to the size of bytes, as the walk that is compared with it covers them all.
  std::vector<std::size_t> characterBytes;  // how the bytes split into characters
};

class Utf8CharactersTest : public testing::TestWithParam<TSequenceCase> {};

TEST_P(Utf8CharactersTest, SplitsIntoCharacters) {
  const std::string& s = GetParam().bytes;
  std::vector<std::size_t> split;
  // Steps by the length just found, so the walk ends only if Utf8CharacterBytes gives at least 1
  // for each position. An empty text leaves split empty.
  for (std::size_t at = 0; at < s.size(); at += split.back()) {
    split.push_back(Utf8CharacterBytes(s, at));
  }
  EXPECT_EQ(split, GetParam().characterBytes);
  EXPECT_EQ(Utf8CharacterCount(s), static_cast<int64_t>(split.size()));
  std::size_t offset = 0;
  // Goes up to and including the count, so the end of the text is checked as an offset too:
  // lengths 2, 3 and 4 give the offsets 0, 2, 5 and 9.
  for (std::size_t n = 0; n <= split.size(); ++n) {
    EXPECT_EQ(Utf8OffsetOf(s, static_cast<int64_t>(n)), offset) << n;
    if (n < split.size()) offset += split[n];
  }
  // A count past the end stops at the size, and a negative one at the start.
  EXPECT_EQ(Utf8OffsetOf(s, static_cast<int64_t>(split.size()) + 5), s.size());
  EXPECT_EQ(Utf8OffsetOf(s, -1), 0u);
  // Walking back from the end finds the same characters.
  for (std::size_t n = 0; n <= split.size(); ++n) {
    EXPECT_EQ(Utf8StartOfLast(s, static_cast<int64_t>(n)),
              Utf8OffsetOf(s, static_cast<int64_t>(split.size() - n)))
        << n;
  }
  // Unlike Utf8OffsetOf, which stops at the end, the walk back reports that there are too few
  // characters.
  EXPECT_EQ(Utf8StartOfLast(s, static_cast<int64_t>(split.size()) + 1), std::string_view::npos);
}

// Every string of up to five bytes from those that make and break sequences: the walk back
// from the end agrees with the walk from the start, and a cut sequence at the end is the start
// of what a byte more could finish.
TEST(Utf8CharactersTest, WalksBackAsForwardOverEveryShortString) {
  // The continuation bytes lie on both sides of the limits for a second byte: E0 needs at least
  // A0, ED less than A0, F0 at least 90 and F4 less than 90. FF fits nowhere.
  const std::string alphabet = "a\x80\x8F\x90\xA0\xBF\xC2\xD0\xE0\xED\xF0\xF4\xFF";
  std::vector<std::string> strings{""};
  // The vector grows while it is walked, so the loop goes by index and reads the size anew each
  // time; iterators would not survive push_back. With 13 bytes to choose from, this makes 402,234
  // strings, the empty one included.
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (strings[i].size() < 5) {
      for (const char c : alphabet) strings.push_back(strings[i] + c);
    }
  }
  for (const std::string& s : strings) {
    const int64_t count = Utf8CharacterCount(s);
    for (int64_t n = 0; n <= count; ++n) {
      ASSERT_EQ(Utf8StartOfLast(s, n), Utf8OffsetOf(s, count - n)) << testing::PrintToString(s);
    }
    ASSERT_EQ(Utf8StartOfLast(s, count + 1), std::string_view::npos);
    // Cut: the last bytes are the start of a sequence that continuation bytes would finish.
    std::size_t finishable = 0;
    // A sequence has at most four bytes, so a cut one has at most three. Only one t can match,
    // because a sequence has its lead byte first and continuation bytes after it.
    for (std::size_t t = 1; t <= 3 && t <= s.size(); ++t) {
      // One ending would not do for all: a lone E0 needs A0 next and a lone F0 needs 90, while
      // most other starts are finished by 80 bytes.
      for (const char* rest :
           {"\x80", "\x80\x80", "\x80\x80\x80", "\x90\x80\x80", "\xA0\x80", "\x8F\x80\x80"}) {
        const std::string tail = s.substr(s.size() - t) + rest;
        // The tail has at least two bytes, so a stray byte, which counts as 1, can't match. For
        // "a\xF0\x90", t = 2 with two 80 bytes makes a four-byte character, so 2 is expected.
        if (Utf8CharacterBytes(tail, 0) == tail.size()) finishable = t;
      }
    }
    ASSERT_EQ(Utf8CutSequenceBytes(s), finishable) << testing::PrintToString(s);
  }
}

// Long strings, where the count goes eight bytes at a time over runs of short characters:
// the same as a walk one character at a time, wherever a sequence starts, breaks or is cut.
TEST(Utf8CharactersTest, CountsLongTextAsOneCharacterAtATime) {
  // The order matters: the first five must stay the well-formed characters of one and two bytes,
  // which the pick below draws on by index.
  const std::vector<std::string> pieces = {
      "a",    " ",        "\xD0\xA2", "\xD1\x88", "\xC2\xA0", "\xE2\x82\xAC", kSmile,    "\xD0",
      "\x80", "\xC1\xBF", "\xE0\x80", "\xFF",     "\xDF\xBF", "\xED\xA0\x80", "\xF4\x90"};
  // A fixed seed, and remainders instead of a library distribution, give the same strings on every
  // platform, so a failure can be repeated.
  std::mt19937 random(21);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly letters of one and two bytes, as in the text the short way is for.
      const std::size_t pick = random() % 4 == 0 ? random() % pieces.size() : random() % 5;
      s += pieces[pick];
    }
    // Found by walking the joined text, not by counting pieces, since neighbours can merge: the
    // piece D0 followed by the piece 80 is one letter.
    std::vector<std::size_t> ends;  // the end of each character, walked one at a time
    for (std::size_t at = 0; at < s.size(); at += Utf8CharacterBytes(s, at)) {
      ends.push_back(at + Utf8CharacterBytes(s, at));
    }
    ASSERT_EQ(Utf8CharacterCount(s), static_cast<int64_t>(ends.size()))
        << testing::PrintToString(s);
    // Goes one past the count, where the offset must stay at the size. With ends 2 and 3 the
    // offsets for 0 to 3 are 0, 2, 3 and 3.
    for (std::size_t n = 0; n <= ends.size() + 1; ++n) {
      ASSERT_EQ(Utf8OffsetOf(s, static_cast<int64_t>(n)),
                n == 0 ? 0 : (n <= ends.size() ? ends[n - 1] : s.size()))
          << testing::PrintToString(s) << " " << n;
    }
    bool wellFormed = true;
    for (std::size_t at = 0; at < s.size(); at += Utf8CharacterBytes(s, at)) {
      // A one-byte character of 0x80 or more is a byte that begins no valid sequence. Without the
      // cast, a signed char would be negative here and the test would never hold.
      if (Utf8CharacterBytes(s, at) == 1 && static_cast<unsigned char>(s[at]) >= 0x80) {
        wellFormed = false;
      }
    }
    ASSERT_EQ(IsWellFormedUtf8(s), wellFormed) << testing::PrintToString(s);
  }
}

// Pairs on either side of a limit show where it lies: ED A0 80 is a surrogate and splits into
// single bytes, ED 9F BF just below is one character; F4 90 is past the last code point, F4 8F BF
// BF is that code point. Two literals are split before "a" because the compiler would read it as
// one more hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8CharactersTest,
    testing::Values(
        TSequenceCase{"Empty", "", {}},
        TSequenceCase{"LongAscii", std::string(19, 'a'), std::vector<std::size_t>(19, 1)},
        TSequenceCase{"TwoThreeFour", Cat("\xD0\xA2", kEuro, kSmile), {2, 3, 4}},
        TSequenceCase{
            "AsciiRunThenLetter", "abcdefghij\xD0\xA2", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        TSequenceCase{"LoneLeadByte",
                      "\xD0"
                      "a",
                      {1, 1}},
        TSequenceCase{"CutAtTheEnd", "a\xF0\x9F\x98", {1, 1, 1, 1}},
        TSequenceCase{"LoneContinuation", "\x80\xBF", {1, 1}},
        TSequenceCase{
            "Overlong", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        TSequenceCase{"Surrogate", "\xED\xA0\x80\xED\x9F\xBF", {1, 1, 1, 3}},
        TSequenceCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80\xF4\x8F\xBF\xBF", {1, 1, 1, 1, 4}},
        TSequenceCase{"ByteOrderMark",
                      "\xEF\xBB\xBF"
                      "a",
                      {3, 1}},
        TSequenceCase{"Windows1251Text", "\xD2\xEE\xE2\xE0\xF0", {1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<TSequenceCase>& info) { return info.param.name; });

TEST(Utf8CharactersTest, WellFormedOnlyWithoutAStrayByte) {
  EXPECT_TRUE(IsWellFormedUtf8(""));
  EXPECT_TRUE(IsWellFormedUtf8("plain ascii text of more than eight"));
  EXPECT_TRUE(IsWellFormedUtf8(Cat(kGoods, kEuro, kSmile)));
  // A sequence cut off at the end makes the text ill-formed, even though more bytes could finish
  // it.
  EXPECT_FALSE(IsWellFormedUtf8(Cat(kGoods, "\xD0")));
  EXPECT_FALSE(IsWellFormedUtf8("\xD2\xEE\xE2\xE0\xF0"));
  // The lead and continuation bytes have the right shape, but a surrogate is still refused.
  EXPECT_FALSE(IsWellFormedUtf8("\xED\xA0\x80"));
}

}  // namespace
