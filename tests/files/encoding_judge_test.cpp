// The one judge of a file's encoding, and UTF-16 streamed through a stream's blocks, however
// they fall.

#include "files/encoding_judge.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/errors.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/string_writer.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

std::string Utf16Le(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

std::string Times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

struct TJudgeCase {
  const char* name;
  std::string bytes;
  TByteForm form;
  bool byteOrderMark = false;
};

const std::string kSh = "\xD1\x88";  // "ш" in UTF-8

const TJudgeCase kJudgeCases[] = {
    {"utf16le_mark", "\xFF\xFE" + Utf16Le("a"), TByteForm::Utf16Le, true},
    {"utf16be_mark", std::string("\xFE\xFF\0a", 4), TByteForm::Utf16Be, true},
    {"utf8_mark",
     "\xEF\xBB\xBF"
     "abc",
     TByteForm::Utf8, true},
    {"utf16le_ascii", Utf16Le("Hello\r\n"), TByteForm::Utf16Le},
    {"utf16be_ascii", std::string("\0H\0i\0\r\0\n", 8), TByteForm::Utf16Be},
    // Cyrillic UTF-16 has its 0 bytes at its blanks and breaks only.
    {"utf16le_cyrillic_words",
     Times(std::string("\x3F\x04\x40\x04\x20\x00", 6), 20) + std::string("\r\0\n\0", 4),
     TByteForm::Utf16Le},
    {"one_zero_byte_is_no_utf16", std::string("ab\0cd\r\n", 7), TByteForm::SingleByte},
    {"zeros_on_both_sides_are_no_utf16", std::string("\0\0\0\0ab\0\0", 8), TByteForm::SingleByte},
    {"an_odd_length_is_no_utf16", Utf16Le("Hello\r\n") + "x", TByteForm::SingleByte},
    {"zeros_too_rare_for_utf16",
     std::string("a\0", 2) + std::string(300, 'b') + std::string("c\0", 2), TByteForm::SingleByte},
    {"one_stray_byte_in_100_sequences", Times(kSh, 100) + "\xFF", TByteForm::Utf8},
    {"one_stray_byte_in_99_sequences", Times(kSh, 99) + "\xFF", TByteForm::SingleByte},
    {"windows1251", "\xD2\xEE\xE2\xE0\xF0\r\n", TByteForm::SingleByte},
    {"ascii", "plain\r\n", TByteForm::SingleByte},
    // The UTF-8 text ends at its 0 byte; what follows is not held against it.
    {"utf8_before_a_zero", kSh + std::string("\0\xFF\xFF", 3), TByteForm::Utf8},
};

class EncodingJudgeTest : public testing::TestWithParam<TJudgeCase> {};

// Taken whole or in pieces of any size, with its size known or not, a text gets one verdict.
TEST_P(EncodingJudgeTest, JudgesTheSameInAnyPieces) {
  const TJudgeCase& c = GetParam();
  TEncodingJudge whole;
  whole.Take(c.bytes);
  EXPECT_EQ(whole.Verdict(true).form, c.form);
  EXPECT_EQ(whole.Verdict(true).byteOrderMark, c.byteOrderMark);
  for (std::size_t piece = 1; piece <= 7; ++piece) {
    TEncodingJudge pieces(c.bytes.size());
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      pieces.Take(std::string_view(c.bytes).substr(at, piece));
    }
    EXPECT_EQ(pieces.Verdict(true).form, c.form) << piece;
    EXPECT_EQ(pieces.FirstZero(), whole.FirstZero()) << piece;
    EXPECT_EQ(pieces.FirstZeroUnit(), whole.FirstZeroUnit()) << piece;
    EXPECT_EQ(pieces.ZerosLookLikeUtf16(), whole.ZerosLookLikeUtf16()) << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, EncodingJudgeTest, testing::ValuesIn(kJudgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Knowing the size, the judge stops counting once the text can no longer be UTF-8: that must
// never change the verdict.
TEST(EncodingJudgeRandomTest, GivingUpEarlyNeverChangesTheVerdict) {
  std::mt19937 random(29);
  const std::string pieces[] = {"a", "\r\n", kSh, "\xE2\x82\xAC", "\xFF", "\xD0", "\xBF"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 400);
    const unsigned strays = random() % 60;
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 100;
      text += pick < strays ? pieces[4 + pick % 3] : pieces[pick % 4];
    }
    TEncodingJudge unknown;
    TEncodingJudge known(text.size());
    for (std::size_t at = 0; at < text.size(); at += 37) {
      unknown.Take(std::string_view(text).substr(at, 37));
      known.Take(std::string_view(text).substr(at, 37));
    }
    ASSERT_EQ(known.Verdict(true).form, unknown.Verdict(true).form) << testing::PrintToString(text);
  }
}

// A file judged in parts on threads of their own gets the verdict of one judge taking it in
// order, whatever falls where: stray bytes, a 0 byte that ends the text, UTF-16.
TEST(EncodingJudgeRandomTest, PartsOnThreadsJudgeAsOneJudge) {
  std::mt19937 random(1251);
  TTemporaryFolder folder;
  const std::string pieces[] = {"ab ",  "\r\n", kSh + kSh,           "\xE2\x82\xAC",
                                "\xFF", "\xD0", std::string(1, '\0')};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const unsigned strays = random() % 8;
    const bool zero = random() % 3 == 0;
    const bool utf16 = random() % 5 == 0;
    while (text.size() < 20000) {
      const unsigned pick = random() % 1000;
      text += pick < strays         ? pieces[4 + pick % 2]
              : pick == 999 && zero ? pieces[6]
                                    : pieces[pick % 4];
    }
    if (utf16)
      text = Utf16Le(std::string(text.size() / 2, 'x')) +
             text.substr(0, text.size() & ~std::size_t{1});
    WriteBytes(folder.Path("in.txt"), text);
    TFileDescriptor in(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
    const TEncodingJudge parts = JudgeFile(in.Get(), 0, text.size(), false, 3000);
    TEncodingJudge one;
    one.Take(text);
    ASSERT_EQ(parts.Verdict(true).form, one.Verdict(true).form) << round;
    ASSERT_EQ(parts.FirstZero(), one.FirstZero()) << round;
    ASSERT_EQ(parts.FirstZeroUnit(), one.FirstZeroUnit()) << round;
    ASSERT_EQ(parts.ZerosLookLikeUtf16(), one.ZerosLookLikeUtf16()) << round;
    ASSERT_EQ(parts.BytesTaken(), text.size());
  }
}

// The first 0 code unit, found many bytes at a time, is the one a unit at a time finds: at every
// place of texts long and short, never two 0 bytes of two units, nor a lone 0 byte.
TEST(EncodingJudgeRandomTest, FindsTheFirstZeroUnitWhereverItStands) {
  std::mt19937 random(41);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 300)(random), 'x');
    for (char& c : bytes) {
      if (std::uniform_int_distribution<int>(0, 9)(random) == 0) c = '\0';
    }
    std::size_t expected = std::string_view::npos;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
      if (bytes[at] == '\0' && bytes[at + 1] == '\0') {
        expected = at;
        break;
      }
    }
    ASSERT_EQ(FindZeroUnit(bytes), expected) << round;
  }
}

// UTF-16LE of ASCII alone, enough to see the stream's units and marks go through whole whatever
// the size of its blocks; the program's own converter is Qt's, tested with the programs.
class TAsciiUtf16 final : public TTranscoder {
 public:
  std::size_t Decode(std::string_view bytes, char* utf8) override {
    char* out = utf8;
    for (const char c : bytes) {
      if (m_odd++ % 2 == 0) *out++ = c;
    }
    return static_cast<std::size_t>(out - utf8);
  }
  bool Failed() const override { return false; }
  std::size_t Encode(std::string_view utf8, char* bytes) override {
    char* out = bytes;
    // The mark comes as U+FEFF.
    if (utf8.starts_with("\xEF\xBB\xBF")) {
      *out++ = '\xFF';
      *out++ = '\xFE';
      utf8.remove_prefix(3);
    }
    for (const char c : utf8) {
      *out++ = c;
      *out++ = '\0';
    }
    return static_cast<std::size_t>(out - bytes);
  }

 private:
  std::size_t m_odd = 0;
};

std::string Stream(const std::string& path, std::size_t blockBytes, bool stopAtZero,
                   std::string* lines = nullptr) {
  TFileDescriptor in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  TStreamedLines::TForm form;
  form.form = std::nullopt;
  form.transcoder = [](TByteForm) { return std::make_unique<TAsciiUtf16>(); };
  form.stopAtZero = stopAtZero;
  TStreamedLines text(
      in.Get(),
      [lines](TLineChain&, const TLoadedForm& found) {
        if (lines != nullptr) *lines = found.form == TByteForm::Utf16Le ? "utf-16le" : "other";
      },
      form, false, blockBytes);
  TStringWriter out;
  EXPECT_TRUE(text.WriteTo(out));
  return out.written;
}

TEST(Utf16StreamTest, UnitsAndTheMarkGoThroughWholeInBlocksOfAnySize) {
  TTemporaryFolder folder;
  const std::string bytes = "\xFF\xFE" + Utf16Le("one\r\ntwo lines\r\n");
  WriteBytes(folder.Path("in.txt"), bytes);
  for (std::size_t block = 1; block <= 9; ++block) {
    std::string judged;
    EXPECT_EQ(Stream(folder.Path("in.txt"), block, false, &judged), bytes) << block;
    EXPECT_EQ(judged, "utf-16le");
  }
}

// The text ends at a 0 code unit, not at a 0 byte: the stream fails there, or with stopAtZero
// writes the lines before it.
TEST(Utf16StreamTest, AZeroUnitEndsTheText) {
  TTemporaryFolder folder;
  const std::string before = "abcdefgh\r\nijklmnop\r\nc";
  const std::string bytes = Utf16Le(before) + std::string(2, '\0') + Utf16Le("d\r\n");
  WriteBytes(folder.Path("in.txt"), bytes);
  for (std::size_t block = 1; block <= 5; ++block) {
    EXPECT_EQ(Stream(folder.Path("in.txt"), block, true), Utf16Le(before + "\r\n")) << block;
    try {
      Stream(folder.Path("in.txt"), block, false);
      ADD_FAILURE() << "no error";
    } catch (const EZeroByteError& error) {
      EXPECT_NE(std::string(error.what()).find("0 byte at offset 42: the 6 bytes after it"),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
