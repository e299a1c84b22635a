// UTF-8 text in any case, searched by its forms and judged by PCRE2, against PCRE2 searching
// alone as it did: the same lines, over a list held by its records, over a loaded block and
// through the stream's splitter in blocks of any size. The lines mix Cyrillic and Latin in both
// cases with the letters whose forms differ in length or are more than two ("ſ", the Kelvin
// sign, "ẞ", the tall Cyrillic letters, the Greek sigmas), and bytes that are no character.

#include <gtest/gtest.h>

#include <QChar>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/letter_case.h"
#include "core/line_chain.h"
#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "files/line_splitter.h"
#include "support/collected_lines.h"
#include "text/case_fold.h"
#include "text/encodings.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

const TLetterCases& Utf8Cases() { return LetterCasesOf(*FindEncoding("utf-8")); }

TEST(CaseFormsTest, AreEveryFormUnicodesFoldingTakesAsOne) {
  const auto forms = [](char32_t c) { return CaseFormsOf(c, Utf8Cases()); };
  EXPECT_EQ(forms(U's'), (std::vector<char32_t>{U'S', U's', U'ſ'}));
  EXPECT_EQ(forms(U'ſ'), (std::vector<char32_t>{U'S', U's', U'ſ'}));
  EXPECT_EQ(forms(U'k'), (std::vector<char32_t>{U'K', U'k', U'\u212A'}));
  EXPECT_EQ(forms(U'ß'), (std::vector<char32_t>{U'ß', U'ẞ'}));
  EXPECT_EQ(forms(U'т'), (std::vector<char32_t>{U'Т', U'т', U'ᲄ', U'ᲅ'}));
  EXPECT_EQ(forms(U'σ'), (std::vector<char32_t>{U'Σ', U'ς', U'σ'}));
  EXPECT_EQ(forms(U'1'), (std::vector<char32_t>{U'1'}));
  // Every form folds as the character does, by Qt's folding.
  for (const char32_t c : {U'a', U'ж', U'ё', U'ǅ', U'θ', U'ϑ', U'µ', U'İ'}) {
    for (const char32_t form : forms(c)) {
      if (c == U'İ' || form == U'İ') continue;  // its lower case is "i", its fold its own
      EXPECT_EQ(QChar::toCaseFolded(form), QChar::toCaseFolded(c)) << int(c) << " " << int(form);
    }
  }
}

struct TCase {
  const char* name;
  TOperationId id;
};

class CaselessUtf8FilterTest : public testing::TestWithParam<TCase> {};

// The lines each way of holding them keeps, with the options given.
std::vector<TStrings> Kept(const TStrings& lines, const std::string& text, TOperationId id,
                           const std::string& marker, const TStageOptions& options,
                           std::size_t block) {
  const TOperationTexts texts{marker, {}};
  TLineList records;
  std::vector<std::string_view> views(lines.begin(), lines.end());
  records.ReplaceAll(views);
  RunOperation(records, id, texts, options);
  TLineList loaded;
  TLineList::TBlockLoader loader = loaded.BeginReplaceAll(text.size() + 1);
  std::copy(text.begin(), text.end(), loader.Data());
  std::size_t at = 0;
  for (const std::string& line : lines) {
    loader.Append({loader.Data() + at, line.size()});
    at += line.size() + (text[at + line.size()] == '\r' ? 2 : 1);
  }
  loader.Finish();
  const std::unique_ptr<TLineList> copy = loaded.Copy();
  RunOperation(*copy, id, texts, options);
  TCollectedLines streamed;
  TLineChain chain(streamed);
  chain.Add(MakeStage(id, texts, options));
  TLineSplitter splitter(chain);
  for (std::size_t from = 0; from < text.size(); from += block) {
    splitter.Take(std::string_view(text).substr(from, block));
  }
  splitter.Finish();
  std::vector<TStrings> kept;
  for (const TLineList* list : {&records, copy.get()}) {
    TStrings got;
    for (int32_t i = 0; i < list->LineCount(); ++i) got.emplace_back(list->LineAt(i));
    kept.push_back(got);
  }
  kept.push_back(streamed.lines);
  return kept;
}

TEST_P(CaselessUtf8FilterTest, KeepsTheLinesPcre2AloneKeeps) {
  static const std::vector<std::string> kPieces = {
      "т", "Т", "ᲄ", "ᲅ", "о", "О", "ᲂ", "в",      "В",    "ᲀ",  "а",       "А",
      "р", "Р", "s",   "S",   "ſ", "k", "K",   "\u212A", "ß",    "ẞ",    "σ",       "ς",
      "Σ", " ", "x",   "é",   "É", "ǅ", "ǆ",   "1",      "\xD0", "\x80", "\xE1\xB2"};
  static const std::vector<std::string> kMarkers = {
      "товар", "ТОВАР", "тОвАр", "ов", "ᲄо", "s",  "ſ",  "SS", "ſs",  "k",  "K", "\u212Ak",
      "ß",     "ẞ",     "ßẞ",    "σς", "Σ",     "xé", "Éx", "ǅ",  "т k", "р1", "в"};
  const TEncoding& utf8 = *FindEncoding("utf-8");
  const TStageOptions fast = StageOptionsOf(utf8, true);
  TStageOptions pcre2Alone = fast;
  pcre2Alone.letterCases = nullptr;
  std::mt19937 random(4141);
  for (int round = 0; round < 600; ++round) {
    TStrings lines(random() % 14);
    std::string text;
    for (std::string& line : lines) {
      for (int k = static_cast<int>(random() % 12); k > 0; --k) {
        line += kPieces[random() % kPieces.size()];
      }
      text += line + (random() % 2 == 0 ? "\r\n" : "\n");
    }
    const std::string& marker = kMarkers[random() % kMarkers.size()];
    const std::size_t block = 1 + random() % 60;
    const std::vector<TStrings> expected =
        Kept(lines, text, GetParam().id, marker, pcre2Alone, block);
    const std::vector<TStrings> got = Kept(lines, text, GetParam().id, marker, fast, block);
    ASSERT_EQ(got, expected) << "round " << round << ", marker " << marker;
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, CaselessUtf8FilterTest,
                         testing::Values(TCase{"keep", TOperationId::KeepLinesContaining},
                                         TCase{"delete", TOperationId::DeleteLinesContaining}),
                         [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

}  // namespace
