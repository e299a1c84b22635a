// The sorts in the language's order and the operations in any case, over Cyrillic text in each
// encoding of the table that holds it: the same words in the same order whatever their bytes.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "core/operation_catalogue.h"
#include "support/line_list_helpers.h"
#include "text/case_fold.h"
#include "text/encodings.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;

// Runs sorts and the removal of duplicates on Cyrillic words whose bytes differ from one encoding
// to the next. Each test writes its words and expected results once, in UTF-8; the fixture encodes
// the words, applies the operation to a list of those bytes and decodes what is left. One
// expectation thus serves every encoding in the table.
class CyrillicOrderTest : public testing::TestWithParam<const char*> {
 protected:
  const TEncoding& Encoding() const { return EncodingNamed(GetParam()); }

  // The words (UTF-8) in the encoding, run through the operation, back in UTF-8.
  TStrings Run(TOperationId id, const TStrings& words, bool ignoreCase = false,
               bool reverse = false) const {
    TStrings bytes;
    for (const std::string& word : words) {
      // Nothing here checks that the encoding has each character, so the tests' words must keep to
      // letters that all four encodings hold.
      bytes.push_back(TypedBytes(Encoding(), QString::fromStdString(word)));
    }
    TLineList list;
    SetLines(list, bytes);
    TStageOptions options = StageOptionsOf(Encoding(), ignoreCase);
    options.reverse = reverse;
    RunOperation(list, id, {}, options);
    TStrings result;
    for (const std::string& line : Lines(list)) {
      result.push_back(DecodeLine(Encoding(), line).toStdString());
    }
    return result;
  }
};

TEST_P(CyrillicOrderTest, ADictionaryFollowsTheAlphabetWithYoBesideYe) {
  // ё ranks as е, so "ёж" and "ежевика" are ordered by what follows, and both precede "елка"
  // because ж comes before л. Words equal but for case put the small letter first; the shuffled
  // list has "Арбуз" before "арбуз", so input order cannot give this result.
  const TStrings sorted{"арбуз", "Арбуз", "бык",   "вьюга", "ёж",   "ежевика", "елка", "Ёлка",
                        "ель",   "жук",   "зебра", "иней",  "ирис", "йод",     "шар",  "щука",
                        "ъ",     "ы",     "ь",     "эхо",   "юла",  "яблоко",  "Ящик"};
  const TStrings shuffled{"яблоко",  "Ящик", "йод",   "ирис",  "иней", "ель",   "Ёлка", "елка",
                          "ежевика", "ёж",   "Арбуз", "арбуз", "бык",  "вьюга", "жук",  "зебра",
                          "шар",     "щука", "эхо",   "юла",   "ъ",    "ь",     "ы"};
  EXPECT_EQ(Run(TOperationId::SortLines, shuffled), sorted);
  EXPECT_EQ(Run(TOperationId::SortLines, shuffled, false, true),
            TStrings(sorted.rbegin(), sorted.rend()));
}

TEST_P(CyrillicOrderTest, ANaturalSortTakesARunOfDigitsAsItsNumber) {
  EXPECT_EQ(Run(TOperationId::SortLinesNaturally, {"файл10", "файл2", "Файл1", "файл"}),
            (TStrings{"файл", "Файл1", "файл2", "файл10"}));
  // The plain sort compares digit by digit: "1" is below "2", which puts 10 before 2.
  EXPECT_EQ(Run(TOperationId::SortLines, {"файл10", "файл2"}), (TStrings{"файл10", "файл2"}));
}

TEST_P(CyrillicOrderTest, InAnyCaseLettersOfEitherCaseAreEqual) {
  const TStrings words{"ёж", "ЁЖ", "Еж", "еж", "Ёж", "ЯМА", "яма"};
  // ё and е stay different letters here, unlike in the sort below, so "Еж" survives beside "ёж",
  // and the first spelling of each word is the one kept.
  EXPECT_EQ(Run(TOperationId::DeleteDuplicateLines, words, true), (TStrings{"ёж", "Еж", "ЯМА"}));
  EXPECT_EQ(Run(TOperationId::DeleteDuplicateLines, words), words);
  // Equal but for case, ё and е: the first order stays, either way round.
  EXPECT_EQ(Run(TOperationId::SortLines, words, true), words);
  // Reversing swaps the groups but not the lines within them: "ЯМА" still precedes "яма".
  EXPECT_EQ(Run(TOperationId::SortLines, words, true, true),
            (TStrings{"ЯМА", "яма", "ёж", "ЁЖ", "Еж", "еж", "Ёж"}));
  // Which word comes first depends on the encoding: ё is below я in windows-1251 (0xB8, 0xFF) but
  // above it in ibm866 (0xF1, 0xEF). So two input orders are compared with each other, both having
  // "ёж" before "ЁЖ" and "ЯМА" before "яма".
  EXPECT_EQ(Run(TOperationId::SortLinesByBytes, {"ЯМА", "ёж", "яма", "ЁЖ"}, true),
            Run(TOperationId::SortLinesByBytes, {"ёж", "ЁЖ", "ЯМА", "яма"}, true));
}

INSTANTIATE_TEST_SUITE_P(Encodings, CyrillicOrderTest,
                         testing::Values("utf-8", "windows-1251", "koi8-r", "ibm866"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace vellumtrim
