// The filters that ignore letter case, against Qt's own case folding of each line: in the
// single-byte encodings by the folds text/ derives, in UTF-8 by Unicode's, over a list held
// by its records, over a loaded block, and through the stream's splitter in blocks of any size.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// Checks the byte folds on known pairs first, then the filters that rest on them. For each
// encoding and operation, random lines are joined into a text, and a model that decodes and folds
// whole strings says which of them must remain. The same lines, marker and options then go through
// three routes: a list filled line by line, a copy of a list loaded as one block, and a splitter
// feeding a chain. All three must give the model's lines in their order.
struct TFoldCase {
  const char* encoding;
  std::vector<std::pair<unsigned char, unsigned char>> pairs;  // a byte and its fold
};

class CaseFoldTest : public testing::TestWithParam<TFoldCase> {};

TEST_P(CaseFoldTest, FoldsTheLettersOfEachSingleByteEncodingAsQtDoes) {
  const TByteFold* fold = FoldOf(*FindEncoding(GetParam().encoding));
  ASSERT_NE(fold, nullptr);
  // The value is printed as a number, since a lone byte of these encodings is not readable text in
  // a failure message.
  for (const auto& [byte, folded] : GetParam().pairs) EXPECT_EQ((*fold)[byte], folded) << int{byte};
}

// No single offset serves all the encodings: Т to т adds 0x20 in windows-1251 (0xD2 to 0xF2),
// takes 0x20 away in koi8-r (0xF4 to 0xD4) and adds 0x50 in ibm866 (0x92 to 0xE2), where Ё to ё
// adds only 1. Small letters, digits and bytes that are no letter must map to themselves.
INSTANTIATE_TEST_SUITE_P(Encodings, CaseFoldTest,
                         testing::Values(TFoldCase{"windows-1251",
                                                   {{'A', 'a'},
                                                    {'a', 'a'},
                                                    {0xD2, 0xF2} /* Т т */,
                                                    {0xA8, 0xB8} /* Ё ё */,
                                                    {0xAF, 0xBF} /* Ї ї */,
                                                    {0xDF, 0xFF} /* Я я */,
                                                    {'1', '1'},
                                                    {0x98, 0x98} /* no character */}},
                                         TFoldCase{"koi8-r",
                                                   {{'A', 'a'},
                                                    {0xF4, 0xD4} /* Т т */,
                                                    {0xB3, 0xA3} /* Ё ё */,
                                                    {0xF1, 0xD1} /* Я я */,
                                                    {0xD4, 0xD4}}},
                                         TFoldCase{"ibm866",
                                                   {{'A', 'a'},
                                                    {0x92, 0xE2} /* Т т */,
                                                    {0xF0, 0xF1} /* Ё ё */,
                                                    {0x9F, 0xEF} /* Я я */,
                                                    {0xB0, 0xB0} /* a box-drawing shade */}}),
                         [](const testing::TestParamInfo<TFoldCase>& info) {
                           std::string name = info.param.encoding;
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, so "koi8-r" becomes "koi8_r".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A table from one byte to one byte cannot fold letters that take several: in UTF-8 "Т" is 0xD0
// 0xA2 and "т" is 0xD1 0x82. The null pointer expected here is also what the UTF-8 cases below
// pass in their options.
TEST(CaseFoldTest, RowsOfUtf8LinesHaveNoByteFold) {
  for (const char* name : {"utf-8", "utf-16le", "utf-16be"}) {
    EXPECT_EQ(FoldOf(*FindEncoding(name)), nullptr) << name;
  }
}

struct TCase {
  const char* name;
  const char* encoding;
  TOperationId id;
};

class AnyCaseFilterTest : public testing::TestWithParam<TCase> {
 protected:
  const TEncoding& Encoding() const { return *FindEncoding(GetParam().encoding); }
  QString Text(const std::string& bytes) const { return DecodeLine(Encoding(), bytes); }
  // The pieces the encoding holds, in its bytes.
  std::vector<std::string> Bytes(const std::vector<const char*>& utf8) const {
    std::vector<std::string> bytes;
    for (const char* text : utf8) {
      const QString typed = QString::fromUtf8(text);
      // A piece with even one character the encoding lacks is dropped whole, so what remains can
      // be encoded without loss.
      if (!FirstCharacterWithoutCode(Encoding(), typed))
        bytes.push_back(TypedBytes(Encoding(), typed));
    }
    return bytes;
  }
  bool Keeps(const std::string& line, const std::string& marker) const {
    // The comparison turns the answer round for the deleting filter: a line that holds the marker
    // gives true != true, so it goes, while for the keeping filter the right side is false and the
    // line stays.
    const bool holds = Text(line).toCaseFolded().contains(Text(marker).toCaseFolded());
    return holds != (GetParam().id == TOperationId::DeleteLinesContaining);
  }
};

TEST_P(AnyCaseFilterTest, KeepsWhatQtsFoldingKeeps) {
  // KOI8-R has no Ї: its pieces and markers are left out there.
  const std::vector<std::string> pieces =
      Bytes({"a", "A", "т", "Т", "ё", "Ё", "я", "Я", "ї", "Ї", " ", "1"});
  // The markers mix cases themselves, so a filter that folded only the lines, or only the marker,
  // would miss matches.
  const std::vector<std::string> markers = Bytes({"a", "Т", "тя", "ЁЁ", "Яa 1", "їЇ"});
  const TStageOptions options{CharacterUnitOf(Encoding()), true, FoldOf(Encoding())};
  // The fixed seed gives the same rounds on every run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 random(401);
  for (int round = 0; round < 300; ++round) {
    // From 0 to 11 lines of 0 to 7 pieces each: an empty list and empty lines are among the cases.
    TStrings lines(random() % 12);
    std::string text;
    for (std::string& line : lines) {
      for (int k = static_cast<int>(random() % 8); k > 0; --k)
        line += pieces[random() % pieces.size()];
      // Every line gets an end, the last one too, so the byte looked at after a line in the
      // loading loop below exists.
      text += line + (random() % 2 == 0 ? "\r\n" : "\n");
    }
    const std::string marker = markers[random() % markers.size()];
    TStrings expected;
    for (const std::string& line : lines) {
      if (Keeps(line, marker)) expected.push_back(line);
    }
    const TOperationTexts texts{marker, {}};
    // A list of records.
    TLineList records;
    std::vector<std::string_view> views(lines.begin(), lines.end());
    records.ReplaceAll(views);
    RunOperation(records, GetParam().id, texts, options);
    // A loaded block, as the window holds a file, filtered in a copy as the window does.
    TLineList loaded;
    // One byte more than the text is asked for, so the size is 1 and not 0 when there are no
    // lines.
    TLineList::TBlockLoader loader = loaded.BeginReplaceAll(text.size() + 1);
    std::copy(text.begin(), text.end(), loader.Data());
    std::size_t at = 0;
    for (const std::string& line : lines) {
      loader.Append({loader.Data() + at, line.size()});
      // Steps over the line and its end: for "ab" CR LF at 0 the byte at 2 is CR, so the next line
      // starts at 4; with LF alone it starts at 3. No piece contains a CR, so one found there
      // belongs to the line's end.
      at += line.size() + (text[at + line.size()] == '\r' ? 2 : 1);
    }
    loader.Finish();
    const std::unique_ptr<TLineList> copy = loaded.Copy();
    RunOperation(*copy, GetParam().id, texts, options);
    // The stream, in blocks of a random size.
    TCollectedLines streamed;
    TLineChain chain(streamed);
    // The stage has to be in the chain before the splitter takes its first block, as lines may
    // come out from then on.
    chain.Add(MakeStage(GetParam().id, texts, options));
    TLineSplitter splitter(chain);
    // Blocks of 1 to 40 bytes may part a CR from its LF, or the two bytes of a Cyrillic letter in
    // UTF-8. The last block is just what is left: 10 bytes in blocks of 4 go as 4, 4 and 2.
    const std::size_t block = 1 + random() % 40;
    for (std::size_t from = 0; from < text.size(); from += block) {
      splitter.Take(std::string_view(text).substr(from, block));
    }
    splitter.Finish();
    for (const TLineList* list : {&records, copy.get()}) {
      TStrings got;
      for (int32_t i = 0; i < list->LineCount(); ++i) got.emplace_back(list->LineAt(i));
      ASSERT_EQ(got, expected) << "round " << round << ", marker " << marker;
    }
    ASSERT_EQ(streamed.lines, expected) << "round " << round << ", marker " << marker;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, AnyCaseFilterTest,
    testing::Values(TCase{"keep_windows1251", "windows-1251", TOperationId::KeepLinesContaining},
                    TCase{"delete_windows1251", "windows-1251",
                          TOperationId::DeleteLinesContaining},
                    TCase{"keep_koi8r", "koi8-r", TOperationId::KeepLinesContaining},
                    TCase{"delete_ibm866", "ibm866", TOperationId::DeleteLinesContaining},
                    TCase{"keep_utf8", "utf-8", TOperationId::KeepLinesContaining},
                    TCase{"delete_utf8", "utf-8", TOperationId::DeleteLinesContaining}),
    [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

}  // namespace
