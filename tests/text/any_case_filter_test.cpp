// The filters that ignore letter case, against Qt's own case folding of each line: in
// Windows-1251 by the fold text/ derives, in UTF-8 by Unicode's, over a list held by its
// records, over a loaded block, and through the stream's splitter in blocks of any size.

#include <gtest/gtest.h>

#include <QString>
#include <random>
#include <string>
#include <vector>

#include "core/line_chain.h"
#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "files/line_splitter.h"
#include "text/case_fold.h"
#include "text/windows_1251.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

TEST(CaseFoldTest, Windows1251FoldsItsLettersAsQtDoes) {
  const TByteFold& fold = Windows1251Fold();
  const std::pair<unsigned char, unsigned char> kPairs[] = {{'A', 'a'},
                                                            {'a', 'a'},
                                                            {0xD2, 0xF2} /* Т т */,
                                                            {0xA8, 0xB8} /* Ё ё */,
                                                            {0xAF, 0xBF} /* Ї ї */,
                                                            {0xDF, 0xFF} /* Я я */,
                                                            {'1', '1'},
                                                            {0x98, 0x98} /* no character */};
  for (const auto& [byte, folded] : kPairs) EXPECT_EQ(fold[byte], folded) << int{byte};
}

class TLines final : public TLineSink {
 public:
  void Take(const TLinePieces& line) override {
    std::string whole;
    for (int i = 0; i < line.count; ++i) whole.append(line.part[i]);
    lines.push_back(whole);
  }
  void TakeCrLfLines(std::string_view text) override {
    while (!text.empty()) {
      const std::size_t end = text.find("\r\n");
      lines.emplace_back(text.substr(0, end));
      text.remove_prefix(end + 2);
    }
  }
  TStrings lines;
};

struct TCase {
  const char* name;
  bool utf8;
  TOperationId id;
};

class AnyCaseFilterTest : public testing::TestWithParam<TCase> {
 protected:
  QString Text(const std::string& bytes) const {
    return GetParam().utf8 ? QString::fromStdString(bytes) : DecodeWindows1251(bytes);
  }
  std::string Bytes(const char* utf8) const {
    return GetParam().utf8 ? std::string(utf8) : EncodeWindows1251(QString::fromUtf8(utf8));
  }
  bool Keeps(const std::string& line, const std::string& marker) const {
    const bool holds = Text(line).toCaseFolded().contains(Text(marker).toCaseFolded());
    return holds != (GetParam().id == TOperationId::DeleteLinesContaining);
  }
};

TEST_P(AnyCaseFilterTest, KeepsWhatQtsFoldingKeeps) {
  const char* const kPieces[] = {"a", "A", "т", "Т", "ё", "Ё", "я", "Я", "ї", "Ї", " ", "1"};
  const char* const kMarkers[] = {"a", "Т", "тя", "ЁЁ", "Яa 1", "їЇ"};
  const TStageOptions options{GetParam().utf8 ? TCharacterUnit::Utf8 : TCharacterUnit::Byte, true,
                              GetParam().utf8 ? nullptr : &Windows1251Fold()};
  std::mt19937 random(401);
  for (int round = 0; round < 300; ++round) {
    TStrings lines(random() % 12);
    std::string text;
    for (std::string& line : lines) {
      for (int k = static_cast<int>(random() % 8); k > 0; --k)
        line += Bytes(kPieces[random() % 12]);
      text += line + (random() % 2 == 0 ? "\r\n" : "\n");
    }
    const std::string marker = Bytes(kMarkers[random() % std::size(kMarkers)]);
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
    TLineList::TBlockLoader loader = loaded.BeginReplaceAll(text.size() + 1);
    std::copy(text.begin(), text.end(), loader.Data());
    std::size_t at = 0;
    for (const std::string& line : lines) {
      loader.Append({loader.Data() + at, line.size()});
      at += line.size() + (text[at + line.size()] == '\r' ? 2 : 1);
    }
    loader.Finish();
    const std::unique_ptr<TLineList> copy = loaded.Copy();
    RunOperation(*copy, GetParam().id, texts, options);
    // The stream, in blocks of a random size.
    TLines streamed;
    TLineChain chain(streamed);
    chain.Add(MakeStage(GetParam().id, texts, options));
    TLineSplitter splitter(chain);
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
    testing::Values(TCase{"keep_windows1251", false, TOperationId::KeepLinesContaining},
                    TCase{"delete_windows1251", false, TOperationId::DeleteLinesContaining},
                    TCase{"keep_utf8", true, TOperationId::KeepLinesContaining},
                    TCase{"delete_utf8", true, TOperationId::DeleteLinesContaining}),
    [](const testing::TestParamInfo<TCase>& info) { return info.param.name; });

}  // namespace
