// --upper and --lower in every encoding of the table: the letters each holds change, Cyrillic
// ones included, one character for one; a letter whose other case the encoding cannot hold
// stays; UTF-8 by every code point as Qt maps it, whatever its length becomes.

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <algorithm>
#include <string>

#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "text/case_fold.h"
#include "text/encodings.h"

using namespace vellumtrim;

namespace {

struct TCaseCase {
  const char* encoding;
  const char* text;  // UTF-8, as typed
  const char* upper;
  const char* lower;
};

// The line of text in the encoding, run through the operation, shown again.
QString InCase(const TEncoding& encoding, const char* text, TOperationId id) {
  const std::string bytes = TypedBytes(encoding, QString::fromUtf8(text));
  TLineList lines;
  lines.ReplaceAll({bytes});
  RunOperation(lines, id, {}, StageOptionsOf(encoding));
  return DecodeLine(encoding, lines.LineAt(0));
}

class LetterCaseTest : public testing::TestWithParam<TCaseCase> {};

TEST_P(LetterCaseTest, ChangesTheLettersTheEncodingHolds) {
  const TEncoding& encoding = *FindEncoding(GetParam().encoding);
  EXPECT_EQ(InCase(encoding, GetParam().text, TOperationId::UpperCase),
            QString::fromUtf8(GetParam().upper));
  EXPECT_EQ(InCase(encoding, GetParam().text, TOperationId::LowerCase),
            QString::fromUtf8(GetParam().lower));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LetterCaseTest,
    testing::Values(
        // "µ" is in Windows-1251, its capital (Greek "Μ") is not.
        TCaseCase{"windows-1251", "Гвозди ёЁ Ђђ Її µ 5 шт Ab", "ГВОЗДИ ЁЁ ЂЂ ЇЇ µ 5 ШТ AB",
                  "гвозди ёё ђђ її µ 5 шт ab"},
        TCaseCase{"koi8-r", "Гвозди ёЁ 5 шт Ab", "ГВОЗДИ ЁЁ 5 ШТ AB", "гвозди ёё 5 шт ab"},
        TCaseCase{"ibm866", "Гвозди ёЁ Ўў 5 шт Ab", "ГВОЗДИ ЁЁ ЎЎ 5 ШТ AB", "гвозди ёё ўў 5 шт ab"},
        // One character for one: "ß" has no capital of its own; "ı" and "ⱥ" change their
        // length in bytes; "ǅ" is neither case.
        TCaseCase{"utf-8", "Гвозди µ ß ı ⱥ ǅ Ab", "ГВОЗДИ Μ ß I Ⱥ Ǆ AB", "гвозди µ ß ı ⱥ ǆ ab"},
        TCaseCase{"utf-16le", "Гвозди ı ⱥ", "ГВОЗДИ I Ⱥ", "гвозди ı ⱥ"}),
    [](const testing::TestParamInfo<TCaseCase>& info) {
      std::string name = info.param.encoding;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// One line that holds every character, each as Qt maps it; and bytes that begin no valid
// sequence, which stay.
TEST(LetterCaseTest, MapsEveryCodePointOfUtf8AsQtDoes) {
  const TEncoding& utf8 = *FindEncoding("utf-8");
  for (const TOperationId id : {TOperationId::UpperCase, TOperationId::LowerCase}) {
    std::u32string every;
    std::u32string mapped;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      every.push_back(c);
      mapped.push_back(id == TOperationId::UpperCase ? QChar::toUpper(c) : QChar::toLower(c));
    }
    const std::string stray = "\xD1|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80";
    TLineList lines;
    const std::string line = QString::fromUcs4(every.data(), std::ssize(every)).toStdString();
    lines.ReplaceAll({line + stray});
    RunOperation(lines, id, {}, StageOptionsOf(utf8));
    EXPECT_TRUE(lines.LineAt(0) ==
                QString::fromUcs4(mapped.data(), std::ssize(mapped)).toStdString() + stray);
  }
}

}  // namespace
