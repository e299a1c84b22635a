// Messages that quote a typed text, as the layers below the window and the batch command make
// them, read back in every encoding of the table: the text shows as it was typed.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "core/count_conversion.h"
#include "core/errors.h"
#include "text/encodings.h"
#include "text/error_text.h"
#include "text/locale_text.h"

namespace vellumtrim {
namespace {

struct TQuotedCase {
  const char* name;
  const char* typed;  // UTF-8, in every single-byte row
};

void PrintTo(const TQuotedCase& c, std::ostream* os) { *os << c.name; }

class QuotingMessageTest : public testing::TestWithParam<TQuotedCase> {};

// The count's error quotes the bytes it was given, the typed text in the row's bytes.
TEST_P(QuotingMessageTest, ShowsTheQuotedTextAsTypedInEveryRow) {
  const std::string typed = GetParam().typed;
  for (const TEncoding& row : Encodings()) {
    if (IsJudged(row)) continue;
    SCOPED_TRACE(row.name);
    try {
      ParseCount(TypedBytes(row, QString::fromStdString(typed)));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      ASSERT_EQ(error.Encoding(), TMessageEncoding::Windows1251);
      EXPECT_EQ(QuotingMessageAsUtf8(row, error.what()),
                "'" + typed + "' is not a valid integer value");
      // Windows-1251 and UTF-8 rows read as before.
      if (&row == &DefaultEncoding()) {
        EXPECT_EQ(QuotingMessageAsUtf8(row, error.what()), Utf8FromWindows1251(error.what()));
      } else if (!IsOneBytePerCharacter(row)) {
        EXPECT_EQ(QuotingMessageAsUtf8(row, error.what()), error.what());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotingMessageTest,
    testing::Values(TQuotedCase{"ascii", "2x"}, TQuotedCase{"empty", ""},
                    TQuotedCase{"cyrillic", "два"}, TQuotedCase{"capitals_and_yo", "ЁЖИК ёж"},
                    TQuotedCase{"every_small_letter", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
                    TQuotedCase{"every_capital", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own words are ASCII and read alike in every row; for UTF-8 lines a message
// that is no UTF-8 (raw bytes) is read as Windows-1251, as before.
TEST(QuotingMessageRowsTest, AsciiIsTheSameAndStrayBytesReadAsWindows1251) {
  for (const TEncoding& row : Encodings()) {
    EXPECT_EQ(QuotingMessageAsUtf8(row, "KOI8-R has no code for the character U+20AC"),
              "KOI8-R has no code for the character U+20AC")
        << row.name;
  }
  EXPECT_EQ(QuotingMessageAsUtf8(*FindEncoding("utf-8"), "'\xE4\xE2\xE0'"), "'два'");
  EXPECT_EQ(QuotingMessageAsUtf8(*FindEncoding("koi8-r"), "'\xC4\xD7\xC1'"), "'два'");
  EXPECT_EQ(QuotingMessageAsUtf8(*FindEncoding("ibm866"), "'\xA4\xA2\xA0'"), "'два'");
}

}  // namespace
}  // namespace vellumtrim
