// A file's form beyond its lines: the line break kept as loaded, the UTF-8 byte order mark set
// aside and written back, and the encoding judged from the bytes; by a load and a save, and by
// a stream.

#include "files/text_form.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

#include "core/utf8_characters.h"
#include "files/line_file.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

const std::string kBom = "\xEF\xBB\xBF";

struct TFormCase {
  const char* name;
  std::string bytes;
  TByteForm mode;  // the encoding chosen: UTF-8 or single-byte
  TStrings lines;
  TLineBreak lineBreak;
  bool byteOrderMark;
  std::string savedAsLoaded;  // saved with the break as loaded and the mark kept
};

class TextFormTest : public testing::TestWithParam<TFormCase> {};

// Loads, saves with the break as loaded (a round trip keeps the bytes, but for a last line
// without a break and for the breaks that most lines did not end with), and saves with CR LF.
TEST_P(TextFormTest, LoadsAndSavesInTheFilesForm) {
  const TFormCase& c = GetParam();
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.bytes);
  TLineList list;
  const TLoadedForm form = LoadLinesAndForm(list, folder.Path("in.txt"), {c.mode, {}});
  EXPECT_EQ(Lines(list), c.lines);
  EXPECT_EQ(form.lineBreak, c.lineBreak);
  EXPECT_EQ(form.byteOrderMark, c.byteOrderMark);

  // An empty list saves no bytes, not even the mark of the file it came from.
  SaveLinesToFile(list, folder.Path("kept.txt"),
                  TSaveForm{form.lineBreak, form.byteOrderMark, form.form, {}});
  EXPECT_EQ(ReadBytes(folder.Path("kept.txt")), c.lines.empty() ? "" : c.savedAsLoaded);
  SaveLinesToFile(list, folder.Path("crlf.txt"),
                  TSaveForm{TLineBreak::CrLf, form.byteOrderMark, form.form, {}});
  std::string crLf = form.byteOrderMark && !c.lines.empty() ? kBom : "";
  for (const std::string& line : c.lines) crLf += line + "\r\n";
  EXPECT_EQ(ReadBytes(folder.Path("crlf.txt")), crLf);
}

// The same through the stream, which judges from its first block: no operation, the break
// as in the input, and no bytes at all when no line comes, as a save of an empty list.
TEST_P(TextFormTest, StreamsInTheInputsForm) {
  const TFormCase& c = GetParam();
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.bytes);
  TFileDescriptor in(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
  TLoadedForm seen;
  TStreamedLines text(in.Get(), [&seen](TLineChain&, const TLoadedForm& form) { seen = form; },
                      {c.mode, {}, std::nullopt, false});
  TFileDescriptor out(open(folder.Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  WriteTextToDescriptor(text, out.Get());
  EXPECT_EQ(seen.lineBreak, c.lineBreak);
  EXPECT_EQ(seen.byteOrderMark, c.byteOrderMark);
  EXPECT_EQ(ReadBytes(folder.Path("out.txt")), c.lines.empty() ? "" : c.savedAsLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextFormTest,
    testing::Values(
        TFormCase{
            "Lf", "a\nb\n", TByteForm::SingleByte, {"a", "b"}, TLineBreak::Lf, false, "a\nb\n"},
        TFormCase{"CrLf",
                  "a\r\nb\r\n",
                  TByteForm::SingleByte,
                  {"a", "b"},
                  TLineBreak::CrLf,
                  false,
                  "a\r\nb\r\n"},
        TFormCase{"Cr",
                  "a\rb\rc",
                  TByteForm::SingleByte,
                  {"a", "b", "c"},
                  TLineBreak::Cr,
                  false,
                  "a\rb\rc\r"},
        TFormCase{"MixedMostlyLf",
                  "a\r\nb\nc\nd\r",
                  TByteForm::SingleByte,
                  {"a", "b", "c", "d"},
                  TLineBreak::Lf,
                  false,
                  "a\nb\nc\nd\n"},
        TFormCase{"TieGoesToCrLf",
                  "a\r\nb\n",
                  TByteForm::SingleByte,
                  {"a", "b"},
                  TLineBreak::CrLf,
                  false,
                  "a\r\nb\r\n"},
        TFormCase{"NoBreakAtAll",
                  "one line",
                  TByteForm::SingleByte,
                  {"one line"},
                  TLineBreak::CrLf,
                  false,
                  "one line\r\n"},
        TFormCase{"EmptyFile", "", TByteForm::Utf8, {}, TLineBreak::CrLf, false, ""},
        TFormCase{"BomSetAsideInUtf8",
                  kBom + "\xD0\xA2\n\xD1\x88\n",
                  TByteForm::Utf8,
                  {"\xD0\xA2", "\xD1\x88"},
                  TLineBreak::Lf,
                  true,
                  kBom + "\xD0\xA2\n\xD1\x88\n"},
        TFormCase{"BomOnly", kBom, TByteForm::Utf8, {}, TLineBreak::CrLf, true, kBom},
        TFormCase{"BomIsTextInWindows1251",
                  kBom + "a\n",
                  TByteForm::SingleByte,
                  {kBom + "a"},
                  TLineBreak::Lf,
                  false,
                  kBom + "a\n"},
        TFormCase{"InvalidBytesKeptInUtf8",
                  "\xFF\xD0\n\xED\xA0\x80\n",
                  TByteForm::Utf8,
                  {"\xFF\xD0", "\xED\xA0\x80"},
                  TLineBreak::Lf,
                  false,
                  "\xFF\xD0\n\xED\xA0\x80\n"}),
    [](const testing::TestParamInfo<TFormCase>& info) { return info.param.name; });

struct TJudgeCase {
  const char* name;
  std::string bytes;
  TByteForm judged;
};

class JudgeEncodingTest : public testing::TestWithParam<TJudgeCase> {};

TEST_P(JudgeEncodingTest, JudgesByTheBytes) {
  const TJudgeCase& c = GetParam();
  TEncodingJudge judge;
  judge.Take(c.bytes);
  EXPECT_EQ(judge.Verdict(true).form, c.judged);
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.bytes);
  TLineList list;
  EXPECT_EQ(LoadLinesAndForm(list, folder.Path("in.txt"), {std::nullopt, {}}).form, c.judged);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JudgeEncodingTest,
    testing::Values(
        TJudgeCase{"Windows1251", "\xD2\xEE\xE2\xE0\xF0 5 \xF8\xF2\r\n", TByteForm::SingleByte},
        TJudgeCase{"Utf8", "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\n", TByteForm::Utf8},
        TJudgeCase{"Ascii", "plain text\n", TByteForm::SingleByte},
        TJudgeCase{"BomAndAscii", kBom + "plain\n", TByteForm::Utf8},
        // One stray byte against one sequence is too many.
        TJudgeCase{"Utf8WithOneBadByte", "\xD0\xA2\xD0\n", TByteForm::SingleByte},
        TJudgeCase{"Utf8BeforeAZeroByte", std::string("\xD0\xA2\0\xFF", 4), TByteForm::Utf8}),
    [](const testing::TestParamInfo<TJudgeCase>& info) { return info.param.name; });

// Only the start of a text is judged: a sequence its end cuts short is the start of a
// character still to come, while bytes that no character can begin with are held against it.
TEST(JudgeEncodingTest, AStartCutInASequenceIsNotHeldAgainstIt) {
  struct TCut {
    std::string start;
    bool judgedUtf8;  // as the start of a longer text
  };
  const TCut cuts[] = {
      {"ab\xD0", true},              // 2 bytes, 1 read
      {"ab\xD0\xA2\xE2\x82", true},  // 3 bytes, 2 read
      {"ab\xF0", true},              // 4 bytes, 1 read
      {"ab\xF0\x9F\x98", true},      // 4 bytes, 3 read
      {"ab\xD0\xA2", true},          // whole: the one character counts for it
      {"ab\xE0\x80", false},         // E0 80 begins no character
      {"ab\xF4\x90", false},         // past U+10FFFF
      {"ab\xF5", false},             // leads nothing
      {"ab\xD2\xEE", false},         // Windows-1251
      {"\xD0\xA2\xBF", false},       // a continuation alone
      {"\xD0\xA2\xF0\x9F\x98\x80\x80", false},
  };
  for (const TCut& cut : cuts) {
    TEncodingJudge judge;
    judge.Take(cut.start);
    EXPECT_EQ(judge.Verdict(false).form == TByteForm::Utf8, cut.judgedUtf8)
        << testing::PrintToString(cut.start);
    // The whole text: a cut sequence is a byte that begins none.
    EXPECT_EQ(judge.Verdict(true).form == TByteForm::Utf8,
              cut.judgedUtf8 && IsWellFormedUtf8(cut.start))
        << testing::PrintToString(cut.start);
  }
}

// A stream from a pipe whose writer hands over its pieces one at a time, each once the one
// before has been read: every read returns at most one piece, as from a slow writer.
struct TPiecesCase {
  const char* name;
  std::vector<std::string> pieces;
  bool judgedUtf8;
  TLineBreak lineBreak;
  bool byteOrderMark;
  std::string written;
};

class StreamJudgesFromPiecesTest : public testing::TestWithParam<TPiecesCase> {};

TEST_P(StreamJudgesFromPiecesTest, JudgesFromTheWholeStartNotTheFirstRead) {
  const TPiecesCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TFileDescriptor readEnd(ends[0]);
  std::thread writer([&c, writeEnd = ends[1]] {
    for (const std::string& piece : c.pieces) {
      WriteAll(writeEnd, piece);
      int left = 1;
      while (ioctl(writeEnd, FIONREAD, &left) == 0 && left > 0) usleep(100);
    }
    close(writeEnd);
  });
  TLoadedForm seen;
  TStreamedLines text(readEnd.Get(), [&seen](TLineChain&, const TLoadedForm& form) { seen = form; },
                      {std::nullopt, {}, std::nullopt, false});
  TTemporaryFolder folder;
  TFileDescriptor out(open(folder.Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  WriteTextToDescriptor(text, out.Get());
  writer.join();
  EXPECT_EQ(seen.form == TByteForm::Utf8, c.judgedUtf8);
  EXPECT_EQ(seen.lineBreak, c.lineBreak);
  EXPECT_EQ(seen.byteOrderMark, c.byteOrderMark);
  EXPECT_EQ(ReadBytes(folder.Path("out.txt")), c.written);
}

const std::string kAsciiMiB(kJudgedBytes, 'a');

INSTANTIATE_TEST_SUITE_P(
    Files, StreamJudgesFromPiecesTest,
    testing::Values(
        // "Товар" after a first piece of ASCII alone, its letters cut across the pieces.
        TPiecesCase{"Utf8AfterAnAsciiPiece",
                    {"plain\n", "\xD0", "\xA2\xD0\xBE\xD0", "\xB2\xD0\xB0\xD1", "\x80\n"},
                    true,
                    TLineBreak::Lf,
                    false,
                    "plain\n\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\n"},
        TPiecesCase{"Windows1251AfterAnAsciiPiece",
                    {"plain\n", "\xD2\xEE\xE2", "\xE0\xF0\n"},
                    false,
                    TLineBreak::Lf,
                    false,
                    "plain\n\xD2\xEE\xE2\xE0\xF0\n"},
        TPiecesCase{"ByteOrderMarkInPieces",
                    {"\xEF", "\xBB",
                     "\xBF"
                     "a\n"},
                    true,
                    TLineBreak::Lf,
                    true,
                    kBom + "a\n"},
        TPiecesCase{"BreaksOfTheLinesAfterTheFirstPiece",
                    {"a\n", "b\r", "\nc\r\n"},
                    false,
                    TLineBreak::CrLf,
                    false,
                    "a\r\nb\r\nc\r\n"},
        // The input ends inside a sequence: that byte begins no character.
        TPiecesCase{
            "CutByTheEndOfTheInput", {"ab", "\xD0"}, false, TLineBreak::CrLf, false, "ab\xD0\r\n"},
        // The first MiB ends inside "Т": it is judged UTF-8, and what follows is not judged.
        TPiecesCase{"CutByTheEndOfTheFirstMiB",
                    {kAsciiMiB.substr(1) + "\xD0", "\xA2\n\xFF\n"},
                    true,
                    TLineBreak::CrLf,
                    false,
                    kAsciiMiB.substr(1) + "\xD0\xA2\r\n\xFF\r\n"},
        TPiecesCase{"NothingButAsciiInTheFirstMiB",
                    {kAsciiMiB, "\xD0\xA2\n"},
                    false,
                    TLineBreak::CrLf,
                    false,
                    kAsciiMiB + "\xD0\xA2\r\n"}),
    [](const testing::TestParamInfo<TPiecesCase>& info) { return info.param.name; });

}  // namespace
