// The linear operations against the plain loops they are defined by, on many random small
// lists and parameter texts: same lines, same error, after the same changes.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string_view>

#include "core/letter_case.h"
#include "core/operation_catalogue.h"
#include "operations_reference.h"
#include "operations_test_support.h"
#include "random_patterns.h"

using namespace vellumtrim;
using namespace operations_test;

namespace {

constexpr int kRounds = 4000;

class TRandomTexts {
 public:
  explicit TRandomTexts(uint32_t seed, TCharacterUnit unit = TCharacterUnit::Byte)
      : m_random(seed), m_utf8(unit == TCharacterUnit::Utf8) {}

  int Below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  // Bytes that make markers both found and missed: letters, a blank, "шт" in Windows-1251;
  // for UTF-8 also "шт" in UTF-8, characters of 2, 3 and 4 bytes and bytes that begin no
  // valid sequence (a lone lead byte, a cut sequence, a surrogate, an overlong form, a
  // lone continuation byte, a code point past U+10FFFF).
  std::string Line() {
    static const std::string kPieces[] = {"a",
                                          "b",
                                          "ab",
                                          " ",
                                          " \xF8\xF2",
                                          "x",
                                          "\xF8",
                                          ";",
                                          " \xD1\x88\xD1\x82",
                                          "\xD0\xA2",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\xD1",
                                          "\xE2\x82",
                                          "\xED\xA0\x80",
                                          "\xC0\xAF",
                                          "\xBF",
                                          "\xF4\x90\x80\x80"};
    const int pieces = m_utf8 ? static_cast<int>(std::size(kPieces)) : 8;
    std::string line;
    const int parts = Below(4) == 0 ? Below(30) : Below(8);
    for (int i = 0; i < parts; ++i) line += kPieces[Below(pieces)];
    return line;
  }

  TStrings List() {
    TStrings lines;
    const int count = Below(10) == 0 ? 0 : Below(12);
    for (int i = 0; i < count; ++i) lines.push_back(Line());
    return lines;
  }

  // Numbers around the edges of every operation, and texts that do or do not convert.
  std::string Number() {
    static const char* const kTexts[] = {
        "",   " ",         "x",          "1a",          "2 ",  "- 1",       "+",  " 3",
        "$2", "0x3",       "X1",         "+4",          "007", "-0",        "-1", "-2",
        "-3", "$FFFFFFFF", "2147483647", "-2147483648", "25",  "$7FFFFFFF", "24"};
    if (Below(2) == 0) return std::to_string(Below(14) - 2);
    return kTexts[Below(static_cast<int>(std::size(kTexts)))];
  }

  // M as above, but no far negative one: the plain loop would pass through every value.
  std::string Start() {
    std::string text = Number();
    return text == "-2147483648" || text == "$FFFFFFFF" ? "-1" : text;
  }

  std::string Marker(const TStrings& lines) {
    if (!lines.empty() && Below(3) == 0) {
      const std::string& line =
          lines[static_cast<std::size_t>(Below(static_cast<int>(lines.size())))];
      const int from = line.empty() ? 0 : Below(static_cast<int>(line.size()));
      return line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(Below(4)));
    }
    static const char* const kMarkers[] = {"",          "a",
                                           "b",         "ab",
                                           "ba",        " ",
                                           " \xF8\xF2", "xx",
                                           "aaa",       ";",
                                           "b a",       " \xD1\x88\xD1\x82",
                                           "\xD0\xA2",  "\xE2\x82\xAC",
                                           "\xD1",      "\xF0\x9F\x98\x80"};
    return kMarkers[Below(m_utf8 ? static_cast<int>(std::size(kMarkers)) : 11)];
  }

 private:
  std::mt19937 m_random;
  bool m_utf8;
};

// The fast operation and its plain loop, both run on the same parameter texts.
struct TPair {
  std::function<void(TLineList&)> fast;
  std::function<void(TLineList&)> plain;
  std::string parameters;
};

using TMakePair = std::function<TPair(TRandomTexts&, const TStrings&)>;

// How the pair ended over fast and over plain, which both held `lines`, made comparable: a
// plain loop that would never end stands for the range error the operation must give before
// any change, and plain then holds `lines` again, with its mark.
std::pair<std::string, std::string> Outcomes(const TPair& pair, TLineList& fast, TLineList& plain,
                                             const TStrings& lines) {
  const std::string fastOutcome = Outcome([&] { pair.fast(fast); });
  const int32_t marked = plain.MarkedLine();
  try {
    return {fastOutcome, Outcome([&] { pair.plain(plain); })};
  } catch (const reference::TNeverEnds&) {
    SetLines(plain, lines);
    plain.MarkLine(marked);
    return {fastOutcome.substr(0, std::strlen("ERangeError")), "ERangeError"};
  }
}

void CompareOnRandomLists(uint32_t seed, const TMakePair& make,
                          TCharacterUnit unit = TCharacterUnit::Byte) {
  TRandomTexts random(seed, unit);
  // Two lists for all rounds: a fresh list maps memory of its own, which costs more here
  // than the rounds themselves.
  TLineList fast;
  TLineList plain;
  for (int round = 0; round < kRounds; ++round) {
    const TStrings lines = random.List();
    const TPair pair = make(random, lines);
    SetLines(fast, lines);
    SetLines(plain, lines);
    const auto [fastOutcome, plainOutcome] = Outcomes(pair, fast, plain, lines);
    ASSERT_EQ(fastOutcome, plainOutcome) << "round " << round << ", " << pair.parameters;
    ASSERT_EQ(Lines(fast), Lines(plain)) << "round " << round << ", " << pair.parameters;
  }
}

// A catalogue row as the batch command and the window run it, and its plain loop, with texts
// for its arguments: a count near the edges, or a marker found or missed.
TPair CataloguePair(TRandomTexts& random, const TOperation& operation, const TStrings& lines,
                    TCharacterUnit unit) {
  std::string texts[kMaxOperationArguments];
  std::string parameters;
  for (std::size_t k = 0; k < operation.argumentCount; ++k) {
    // Replacements with groups, some the pattern lacks, and a "$" of its own.
    static const char* const kReplacements[] = {"$0", "<$1>", "${1}$1", "$$", "$2", "\xF8$0;"};
    const std::string_view name = operation.arguments[k].name;
    texts[k] =
        operation.arguments[k].kind == TArgumentKind::Count ? random.Start()
        : name == "RE" && random.Below(2) == 0
            ? kRandomPatterns[random.Below(static_cast<int>(std::size(kRandomPatterns)))]
        : name == "WITH" && operation.id == TOperationId::ReplaceMatching && random.Below(2) == 0
            ? kReplacements[random.Below(static_cast<int>(std::size(kReplacements)))]
            : random.Marker(lines);
    parameters += std::string(operation.arguments[k].name) + " '" + texts[k] + "' ";
  }
  const TOperationId id = operation.id;
  return TPair{[=](TLineList& l) {
                 RunOperation(l, id, {texts[0], texts[1]}, {unit});
               },
               [=](TLineList& l) { reference::Run(l, id, texts[0], texts[1], unit); },
               std::string(operation.name) + " " + parameters};
}

TEST(OperationsAgainstPlainLoopsTest, DeleteEveryNthLine) {
  CompareOnRandomLists(101, [](TRandomTexts& random, const TStrings&) {
    const std::string step = random.Number();
    const std::string start = random.Start();
    return TPair{[=](TLineList& l) {
                   RunOperation(l, TOperationId::DeleteEveryNthLine, {step, start});
                 },
                 [=](TLineList& l) { reference::DeleteEveryNthLine(l, step, start); },
                 "N '" + step + "', M '" + start + "'"};
  });
}

TEST(OperationsAgainstPlainLoopsTest, KeepLinesContaining) {
  CompareOnRandomLists(102, [](TRandomTexts& random, const TStrings& lines) {
    const std::string marker = random.Marker(lines);
    return TPair{
        [=](TLineList& l) { RunOperation(l, TOperationId::KeepLinesContaining, {marker}); },
        [=](TLineList& l) { reference::KeepLinesContaining(l, marker); },
        "marker '" + marker + "'"};
  });
}

TEST(OperationsAgainstPlainLoopsTest, PrependAndAppend) {
  CompareOnRandomLists(103, [](TRandomTexts& random, const TStrings& lines) {
    const std::string text = random.Marker(lines);
    if (random.Below(2) == 0) {
      return TPair{[=](TLineList& l) { RunOperation(l, TOperationId::PrependToEachLine, {text}); },
                   [=](TLineList& l) { reference::PrependToEachLine(l, text); },
                   "prepend '" + text + "'"};
    }
    return TPair{[=](TLineList& l) { RunOperation(l, TOperationId::AppendToEachLine, {text}); },
                 [=](TLineList& l) { reference::AppendToEachLine(l, text); },
                 "append '" + text + "'"};
  });
}

TEST(OperationsAgainstPlainLoopsTest, DeleteFirstAndLastChars) {
  CompareOnRandomLists(104, [](TRandomTexts& random, const TStrings&) {
    const std::string count = random.Number();
    if (random.Below(2) == 0) {
      return TPair{[=](TLineList& l) { RunOperation(l, TOperationId::DeleteFirstChars, {count}); },
                   [=](TLineList& l) { reference::DeleteFirstChars(l, count); },
                   "first K '" + count + "'"};
    }
    return TPair{[=](TLineList& l) { RunOperation(l, TOperationId::DeleteLastChars, {count}); },
                 [=](TLineList& l) { reference::DeleteLastChars(l, count); },
                 "last K '" + count + "'"};
  });
}

TEST(OperationsAgainstPlainLoopsTest, DeleteCharsAt) {
  CompareOnRandomLists(105, [](TRandomTexts& random, const TStrings&) {
    const std::string count = random.Number();
    const std::string position = random.Number();
    return TPair{[=](TLineList& l) {
                   RunOperation(l, TOperationId::DeleteCharsAt, {count, position});
                 },
                 [=](TLineList& l) { reference::DeleteCharsAt(l, count, position); },
                 "K '" + count + "', P '" + position + "'"};
  });
}

TEST(OperationsAgainstPlainLoopsTest, SemicolonOperations) {
  CompareOnRandomLists(106, [](TRandomTexts& random, const TStrings& lines) {
    const std::string marker = random.Marker(lines);
    switch (random.Below(3)) {
      case 0:
        return TPair{
            [=](TLineList& l) { RunOperation(l, TOperationId::InsertSemicolonAfter, {marker}); },
            [=](TLineList& l) { reference::InsertSemicolonAfter(l, marker); },
            "after '" + marker + "'"};
      case 1:
        return TPair{
            [=](TLineList& l) { RunOperation(l, TOperationId::InsertSemicolonBefore, {marker}); },
            [=](TLineList& l) { reference::InsertSemicolonBefore(l, marker); },
            "before '" + marker + "'"};
      default:
        return TPair{[=](TLineList& l) {
                       RunOperation(l, TOperationId::InsertSemicolonBeforeFromColumn25, {marker});
                     },
                     [=](TLineList& l) { reference::InsertSemicolonBeforeFromColumn25(l, marker); },
                     "from column 25 '" + marker + "'"};
    }
  });
}

// Every row of the catalogue, as the batch command and the window run it, against its plain
// loop, in either unit of characters: a new operation is compared without a test of its own.
class EveryOperationOfTheCatalogueTest : public testing::TestWithParam<TCharacterUnit> {};

TEST_P(EveryOperationOfTheCatalogueTest, AgreesWithItsPlainLoop) {
  const TCharacterUnit unit = GetParam();
  for (const TOperation& operation : Operations()) {
    SCOPED_TRACE(std::string(operation.name));
    ASSERT_NE(reference::FindLoop(operation.id), nullptr) << "no plain loop";
    CompareOnRandomLists(
        107,
        [&operation, unit](TRandomTexts& random, const TStrings& lines) {
          return CataloguePair(random, operation, lines, unit);
        },
        unit);
  }
}

INSTANTIATE_TEST_SUITE_P(BothUnits, EveryOperationOfTheCatalogueTest,
                         testing::Values(TCharacterUnit::Byte, TCharacterUnit::Utf8),
                         [](const testing::TestParamInfo<TCharacterUnit>& info) {
                           return info.param == TCharacterUnit::Byte ? "Windows1251" : "Utf8";
                         });

// A case made for the test, so that the rule is checked apart from any encoding's: letters that
// grow and shrink in UTF-8 ("ш" of two bytes becomes one of four, "€" of three one of two, "😀"
// of four one of one), and single bytes that change ("\xF8", "ш" in Windows-1251, and "a").
char32_t MadeCase(char32_t c) {
  switch (c) {
    case U'a':
      return U'A';
    case U'ш':
      return U'😀';
    case U'€':
      return U'ı';
    case U'😀':
      return U'x';
    case 0xF8:
      return 0xD8;
    default:
      return c;
  }
}

TEST(OperationsAgainstPlainLoopsTest, ChangeCaseByAnEncodingsOwnMapping) {
  std::array<unsigned char, 256> bytes{};
  for (std::size_t b = 0; b < 256; ++b) {
    bytes[b] = static_cast<unsigned char>(MadeCase(static_cast<char32_t>(b)));
  }
  const TLetterCases byBytes{TCaseMapping::OfBytes(bytes), TCaseMapping::AsciiLower()};
  const TLetterCases byCodePoints{TCaseMapping::OfCodePoints(MadeCase), TCaseMapping::AsciiLower()};
  for (const TCharacterUnit unit : {TCharacterUnit::Byte, TCharacterUnit::Utf8}) {
    TStageOptions options{unit};
    options.letterCases = unit == TCharacterUnit::Byte ? &byBytes : &byCodePoints;
    CompareOnRandomLists(
        108,
        [options, unit](TRandomTexts&, const TStrings&) {
          return TPair{[=](TLineList& l) { RunOperation(l, TOperationId::UpperCase, {}, options); },
                       [=](TLineList& l) {
                         reference::ChangeCase(l, unit, [](char32_t c) { return MadeCase(c); });
                       },
                       unit == TCharacterUnit::Byte ? "bytes" : "UTF-8"};
        },
        unit);
  }
}

TEST(OperationCatalogueTest, RowsAreFoundByTheirIdentifierAndTheirOption) {
  std::set<std::string_view> names;
  std::set<std::string_view> options;
  for (const TOperation& operation : Operations()) {
    EXPECT_EQ(&OperationOf(operation.id), &operation);
    EXPECT_EQ(FindOperationByOption(operation.option), &operation);
    EXPECT_TRUE(names.insert(operation.name).second) << operation.name;
    EXPECT_TRUE(options.insert(operation.option).second) << operation.option;
    EXPECT_TRUE(operation.option.starts_with("--")) << operation.option;
    EXPECT_LE(operation.argumentCount, kMaxOperationArguments);
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      EXPECT_FALSE(operation.arguments[k].name.empty()) << operation.name;
    }
    EXPECT_FALSE(operation.description.empty()) << operation.name;
  }
  EXPECT_EQ(FindOperationByOption("--keep-all"), nullptr);
  EXPECT_EQ(FindOperationByOption("-o"), nullptr);
}

// Lines as a loaded file holds them: in one block, with bytes between them that a search
// over the block must not take for part of a line (line ends, or what a cut left behind).
void LoadWithBytesBetween(TLineList& list, const TStrings& lines, TRandomTexts& random) {
  static const char* const kBetween[] = {"", "\r\n", "\n", "a", "b ", "\xF8"};
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const std::string& line : lines) {
    text += kBetween[random.Below(static_cast<int>(std::size(kBetween)))];
    places.emplace_back(text.size(), line.size());
    text += line;
  }
  text += "ab";
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  for (const auto& [offset, length] : places) {
    loader.Append(std::string_view(loader.Data() + offset, length));
  }
}

// As the window runs them: over a copy of the shown lines, which must stay as they were.
TEST(OperationsAgainstPlainLoopsTest, PassesOverACopyOfALoadedBlock) {
  TRandomTexts random(107);
  TLineList loaded;
  TLineList plain;
  for (int round = 0; round < kRounds / 4; ++round) {
    const TStrings lines = random.List();
    LoadWithBytesBetween(loaded, lines, random);
    SetLines(plain, lines);
    // The selection goes with its line, or goes with it.
    const int32_t marked = static_cast<int32_t>(random.Below(static_cast<int>(lines.size()) + 1));
    loaded.MarkLine(marked);
    plain.MarkLine(marked);
    const std::unique_ptr<TLineList> copy = loaded.Copy();
    const std::span<const TOperation> operations = Operations();
    const TPair pair =
        CataloguePair(random, operations[random.Below(static_cast<int>(operations.size()))], lines,
                      TCharacterUnit::Byte);
    const std::string& parameters = pair.parameters;
    const auto [copyOutcome, plainOutcome] = Outcomes(pair, *copy, plain, lines);
    ASSERT_EQ(copyOutcome, plainOutcome) << "round " << round << ", " << parameters;
    ASSERT_EQ(Lines(*copy), Lines(plain)) << "round " << round << ", " << parameters;
    ASSERT_EQ(copy->MarkedLine(), plain.MarkedLine()) << "round " << round << ", " << parameters;
    ASSERT_EQ(Lines(loaded), lines) << "round " << round << ", " << parameters;
  }
}

}  // namespace
