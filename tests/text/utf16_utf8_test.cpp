// Our UTF-16 and UTF-8 conversions against Qt's converters on random text: characters of
// every plane, in runs long and short, so that the steps of 8 units and 16 bytes end at every
// place; lone and cut surrogates; UTF-8 that is not well-formed. Where ours gives up, Qt's
// converters must see an error; where it converts, it gives their bytes. Through the stream's
// transcoder, cut into blocks at every place, the bytes and the errors are Qt's as before.

#include "text/utf16_utf8.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/encodings.h"

using namespace vellumtrim;

namespace {

struct TQtResult {
  std::string bytes;
  bool error = false;
};

constexpr auto kKeepMark =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

QStringConverter::Encoding Utf16Of(bool bigEndian) {
  return bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
}

TQtResult QtUtf16ToUtf8(const std::string& units, bool bigEndian) {
  QStringDecoder decoder(Utf16Of(bigEndian), kKeepMark);
  const QString text =
      decoder.decode(QByteArrayView(units.data(), static_cast<qsizetype>(units.size())));
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(text);
  return {bytes.toStdString(), decoder.hasError() || encoder.hasError()};
}

TQtResult QtUtf8ToUtf16(const std::string& utf8, bool bigEndian) {
  QStringDecoder decoder(QStringConverter::Utf8, kKeepMark);
  const QString text =
      decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  QStringEncoder encoder(Utf16Of(bigEndian), QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(text);
  return {bytes.toStdString(), decoder.hasError() || encoder.hasError()};
}

std::optional<std::string> OursToUtf8(const std::string& units, bool bigEndian, TSteps steps) {
  std::string out(units.size() / 2 * 3, '\0');
  const std::optional<std::size_t> written = Utf16ToUtf8(units, bigEndian, out.data(), steps);
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

std::optional<std::string> OursToUtf16(const std::string& utf8, bool bigEndian, TSteps steps) {
  std::string out(utf8.size() * 2, '\0');
  const std::optional<std::size_t> written = Utf8ToUtf16(utf8, bigEndian, out.data(), steps);
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

// Code units of random characters, in runs of one kind so that whole steps of each kind come:
// ASCII, below U+0800 (Cyrillic among them), the rest of the first plane (the mark U+FEFF and
// the non-characters among them), and the other planes up to U+10FFFF. `lone` in a thousand
// units is a lone surrogate, or a high half at the end.
std::u16string RandomUnits(std::mt19937& random, std::size_t length, int lone) {
  std::u16string units;
  std::uniform_int_distribution<int> kinds(0, 5);
  std::uniform_int_distribution<int> runs(1, 40);
  std::uniform_int_distribution<int> perMille(0, 999);
  while (units.size() < length) {
    const int kind = kinds(random);
    for (int n = runs(random); n > 0 && units.size() < length; --n) {
      if (perMille(random) < lone) {
        units += static_cast<char16_t>(std::uniform_int_distribution<int>(0xD800, 0xDFFF)(random));
        continue;
      }
      char32_t point = 0;
      switch (kind) {
        case 0:
          point = std::uniform_int_distribution<char32_t>(0, 0x7F)(random);
          break;
        case 1:
          point = std::uniform_int_distribution<char32_t>(0x400, 0x45F)(random);
          break;
        case 2:
          point = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(random);
          break;
        case 3: {
          static constexpr char32_t kEdges[] = {0xFEFF, 0xFFFE, 0xFFFF, 0xFDD0, 0xFFFD,
                                                0x800,  0xD7FF, 0xE000, 0x20AC};
          point = perMille(random) < 300
                      ? kEdges[std::uniform_int_distribution<std::size_t>(0, 8)(random)]
                      : std::uniform_int_distribution<char32_t>(0x800, 0xFFFF)(random);
          if (point >= 0xD800 && point <= 0xDFFF) point = 0x4E00;
          break;
        }
        case 4:
          point = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(random);
          break;
        default:
          point = perMille(random) < 500 ? U'ж' : U'a';
          break;
      }
      if (point < 0x10000) {
        units += static_cast<char16_t>(point);
      } else {
        units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
      }
    }
  }
  if (lone > 0 && perMille(random) < 100) units += u'\xD83D';  // a pair cut by the end
  return units;
}

std::string BytesOf(const std::u16string& units, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::size_t RandomLength(std::mt19937& random) {
  return std::uniform_int_distribution<std::size_t>(0, 300)(random);
}

// Each test of the conversions runs with the widest steps this processor has, with AVX2's at
// most and with SSSE3's alone, as processors without the wider ones take them.
class Utf16Utf8StepsTest : public testing::TestWithParam<TSteps> {};

TEST_P(Utf16Utf8StepsTest, WellFormedTextComesOutAsQtsInBothDirections) {
  std::mt19937 random(41);
  for (int round = 0; round < 4000; ++round) {
    const bool bigEndian = round % 2 == 1;
    const std::string units = BytesOf(RandomUnits(random, RandomLength(random), 0), bigEndian);
    const TQtResult utf8 = QtUtf16ToUtf8(units, bigEndian);
    ASSERT_FALSE(utf8.error) << round;
    ASSERT_EQ(OursToUtf8(units, bigEndian, GetParam()), utf8.bytes) << round;
    const TQtResult back = QtUtf8ToUtf16(utf8.bytes, bigEndian);
    ASSERT_FALSE(back.error) << round;
    ASSERT_EQ(OursToUtf16(utf8.bytes, bigEndian, GetParam()), back.bytes) << round;
    ASSERT_EQ(back.bytes, units) << round;
  }
}

TEST_P(Utf16Utf8StepsTest, GivesUpWhereQtSeesALoneOrCutSurrogate) {
  std::mt19937 random(42);
  int lone = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool bigEndian = round % 2 == 1;
    const std::string units = BytesOf(RandomUnits(random, RandomLength(random), 8), bigEndian);
    const TQtResult qt = QtUtf16ToUtf8(units, bigEndian);
    const std::optional<std::string> ours = OursToUtf8(units, bigEndian, GetParam());
    ASSERT_EQ(!ours, qt.error) << round;
    if (ours) {
      ASSERT_EQ(*ours, qt.bytes) << round;
    } else {
      ++lone;
    }
  }
  EXPECT_GT(lone, 500);  // the random text holds enough of them
}

// UTF-8 with damage of every kind in the middle of good text: stray tails, leads of too long a
// form, sequences cut short by the next character or by the end, surrogates, points beyond
// U+10FFFF, bytes that never occur.
TEST_P(Utf16Utf8StepsTest, GivesUpWhereQtSeesUtf8ThatIsNotWellFormed) {
  static const std::string kDamage[] = {
      "\x80",         "\xBF",         "\xC0\x80",     "\xC1\xBF",         "\xC2",
      "\xD0",         "\xE0\x80\x80", "\xE0\x9F\xBF", "\xE1\x80",         "\xED\xA0\x80",
      "\xED\xBF\xBF", "\xF0\x8F\xBF", "\xF0\x90\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
      "\xF8",         "\xFE",         "\xFF",         "\xD0\xD0",         "\xEF\xBF\xBE"};
  std::mt19937 random(43);
  int damaged = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool bigEndian = round % 2 == 1;
    std::string utf8 =
        QtUtf16ToUtf8(BytesOf(RandomUnits(random, RandomLength(random), 0), false), false).bytes;
    const int hits = std::uniform_int_distribution<int>(0, 2)(random);
    for (int k = 0; k < hits; ++k) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, utf8.size())(random);
      utf8.insert(at, kDamage[std::uniform_int_distribution<std::size_t>(0, 19)(random)]);
    }
    const TQtResult qt = QtUtf8ToUtf16(utf8, bigEndian);
    const std::optional<std::string> ours = OursToUtf16(utf8, bigEndian, GetParam());
    ASSERT_EQ(!ours, qt.error) << round;
    if (ours) {
      ASSERT_EQ(*ours, qt.bytes) << round;
    } else {
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 1000);
}

INSTANTIATE_TEST_SUITE_P(Steps, Utf16Utf8StepsTest,
                         testing::Values(TSteps::Widest, TSteps::Avx2, TSteps::Ssse3),
                         [](const testing::TestParamInfo<TSteps>& info) {
                           return info.param == TSteps::Widest ? "widest"
                                  : info.param == TSteps::Avx2 ? "avx2"
                                                               : "ssse3";
                         });

// The stream's transcoder, given the bytes in two blocks cut at every place (a pair, a unit,
// a sequence cut), gives what Qt's converters give for the whole, with the same failure;
// UTF-8 cut anywhere is encoded piece by piece as Qt's converters encode each piece.
TEST(Utf16Utf8Test, TheTranscoderGivesQtsBytesAndErrorsWhereverABlockEnds) {
  std::mt19937 random(44);
  for (int round = 0; round < 300; ++round) {
    const bool bigEndian = round % 2 == 1;
    const TByteForm form = bigEndian ? TByteForm::Utf16Be : TByteForm::Utf16Le;
    const std::string units = BytesOf(RandomUnits(random, 40, round % 3 == 0 ? 20 : 0), bigEndian);
    const TQtResult whole = QtUtf16ToUtf8(units, bigEndian);
    for (std::size_t cut = 0; cut <= units.size(); ++cut) {
      const std::unique_ptr<TTranscoder> transcoder = QtTranscoders()(form);
      std::string utf8;
      transcoder->Decode(std::string_view(units).substr(0, cut), utf8);
      transcoder->Decode(std::string_view(units).substr(cut), utf8);
      ASSERT_EQ(transcoder->Failed(), whole.error) << round << " cut at " << cut;
      if (!whole.error) {
        ASSERT_EQ(utf8, whole.bytes) << round << " cut at " << cut;
      }
    }
    if (whole.error) continue;
    for (std::size_t cut = 0; cut <= whole.bytes.size(); ++cut) {
      const std::string first = whole.bytes.substr(0, cut);
      const std::string second = whole.bytes.substr(cut);
      const std::unique_ptr<TTranscoder> transcoder = QtTranscoders()(form);
      std::string bytes;
      transcoder->Encode(first, bytes);
      transcoder->Encode(second, bytes);
      ASSERT_EQ(bytes,
                QtUtf8ToUtf16(first, bigEndian).bytes + QtUtf8ToUtf16(second, bigEndian).bytes)
          << round << " cut at " << cut;
    }
  }
}

// Text long enough to be converted in pieces at once, in blocks of an odd size: each piece
// written where the most the pieces before it could become ends is moved down to where they
// did end, in both directions.
TEST(Utf16Utf8Test, TheTranscoderGivesQtsBytesForTextConvertedInPieces) {
  constexpr std::size_t kBlock = 333333;
  std::mt19937 random(45);
  for (int round = 0; round < 4; ++round) {
    const bool bigEndian = round % 2 == 1;
    const TByteForm form = bigEndian ? TByteForm::Utf16Be : TByteForm::Utf16Le;
    const std::string units = BytesOf(RandomUnits(random, 600000, round < 2 ? 0 : 1), bigEndian);
    const TQtResult whole = QtUtf16ToUtf8(units, bigEndian);
    const std::unique_ptr<TTranscoder> decoder = QtTranscoders()(form);
    std::string utf8;
    for (std::size_t at = 0; at < units.size(); at += kBlock) {
      decoder->Decode(std::string_view(units).substr(at, kBlock), utf8);
    }
    ASSERT_EQ(decoder->Failed(), whole.error) << round;
    if (whole.error) continue;
    ASSERT_EQ(utf8, whole.bytes) << round;
    const std::unique_ptr<TTranscoder> encoder = QtTranscoders()(form);
    std::string bytes;
    for (std::string_view rest = utf8; !rest.empty();) {
      std::size_t cut = std::min(kBlock, rest.size());
      while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) ++cut;
      encoder->Encode(rest.substr(0, cut), bytes);
      rest.remove_prefix(cut);
    }
    ASSERT_EQ(bytes, units) << round;
  }
}

}  // namespace
