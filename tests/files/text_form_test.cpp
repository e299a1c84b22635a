// A file's form beyond its lines: the line break kept as loaded, the UTF-8 byte order mark set
// aside and written back, and the encoding judged from the bytes; by a load and a save, and by
// a stream.

#include "files/text_form.h"

#include <fcntl.h>
#include <gtest/gtest.h>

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
  bool utf8Mode;  // the encoding chosen is UTF-8 (or judged by the file), not Windows-1251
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
  const TLoadedForm form = LoadLinesAndForm(list, folder.Path("in.txt"), {c.utf8Mode, c.utf8Mode});
  EXPECT_EQ(Lines(list), c.lines);
  EXPECT_EQ(form.lineBreak, c.lineBreak);
  EXPECT_EQ(form.byteOrderMark, c.byteOrderMark);

  SaveLinesToFile(list, folder.Path("kept.txt"), TSaveForm{form.lineBreak, form.byteOrderMark});
  EXPECT_EQ(ReadBytes(folder.Path("kept.txt")), c.savedAsLoaded);
  SaveLinesToFile(list, folder.Path("crlf.txt"), TSaveForm{TLineBreak::CrLf, form.byteOrderMark});
  std::string crLf = form.byteOrderMark ? kBom : "";
  for (const std::string& line : c.lines) crLf += line + "\r\n";
  EXPECT_EQ(ReadBytes(folder.Path("crlf.txt")), crLf);
}

// The same through the stream, which judges from its first block: no operation, the break
// as in the input.
TEST_P(TextFormTest, StreamsInTheInputsForm) {
  const TFormCase& c = GetParam();
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.bytes);
  TFileDescriptor in(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
  TLoadedForm seen;
  TStreamedLines text(in.Get(), [&seen](TLineChain&, const TLoadedForm& form) { seen = form; },
                      {c.utf8Mode, c.utf8Mode, true});
  TFileDescriptor out(open(folder.Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  WriteTextToDescriptor(text, out.Get());
  EXPECT_EQ(seen.lineBreak, c.lineBreak);
  EXPECT_EQ(seen.byteOrderMark, c.byteOrderMark);
  EXPECT_EQ(ReadBytes(folder.Path("out.txt")), c.savedAsLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextFormTest,
    testing::Values(
        TFormCase{"Lf", "a\nb\n", false, {"a", "b"}, TLineBreak::Lf, false, "a\nb\n"},
        TFormCase{"CrLf", "a\r\nb\r\n", false, {"a", "b"}, TLineBreak::CrLf, false, "a\r\nb\r\n"},
        TFormCase{"Cr", "a\rb\rc", false, {"a", "b", "c"}, TLineBreak::Cr, false, "a\rb\rc\r"},
        TFormCase{"MixedMostlyLf",
                  "a\r\nb\nc\nd\r",
                  false,
                  {"a", "b", "c", "d"},
                  TLineBreak::Lf,
                  false,
                  "a\nb\nc\nd\n"},
        TFormCase{
            "TieGoesToCrLf", "a\r\nb\n", false, {"a", "b"}, TLineBreak::CrLf, false, "a\r\nb\r\n"},
        TFormCase{"NoBreakAtAll",
                  "one line",
                  false,
                  {"one line"},
                  TLineBreak::CrLf,
                  false,
                  "one line\r\n"},
        TFormCase{"EmptyFile", "", true, {}, TLineBreak::CrLf, false, ""},
        TFormCase{"BomSetAsideInUtf8",
                  kBom + "\xD0\xA2\n\xD1\x88\n",
                  true,
                  {"\xD0\xA2", "\xD1\x88"},
                  TLineBreak::Lf,
                  true,
                  kBom + "\xD0\xA2\n\xD1\x88\n"},
        TFormCase{"BomOnly", kBom, true, {}, TLineBreak::CrLf, true, kBom},
        TFormCase{"BomIsTextInWindows1251",
                  kBom + "a\n",
                  false,
                  {kBom + "a"},
                  TLineBreak::Lf,
                  false,
                  kBom + "a\n"},
        TFormCase{"InvalidBytesKeptInUtf8",
                  "\xFF\xD0\n\xED\xA0\x80\n",
                  true,
                  {"\xFF\xD0", "\xED\xA0\x80"},
                  TLineBreak::Lf,
                  false,
                  "\xFF\xD0\n\xED\xA0\x80\n"}),
    [](const testing::TestParamInfo<TFormCase>& info) { return info.param.name; });

struct TJudgeCase {
  const char* name;
  std::string bytes;
  bool utf8;
};

class JudgeEncodingTest : public testing::TestWithParam<TJudgeCase> {};

TEST_P(JudgeEncodingTest, JudgesByTheBytes) {
  const TJudgeCase& c = GetParam();
  EXPECT_EQ(LooksLikeUtf8(c.bytes.substr(0, c.bytes.find('\0'))), c.utf8);  // the text ends at a 0
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.bytes);
  TLineList list;
  EXPECT_EQ(LoadLinesAndForm(list, folder.Path("in.txt"), {true, true}).utf8, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JudgeEncodingTest,
    testing::Values(TJudgeCase{"Windows1251", "\xD2\xEE\xE2\xE0\xF0 5 \xF8\xF2\r\n", false},
                    TJudgeCase{"Utf8", "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\n", true},
                    TJudgeCase{"Ascii", "plain text\n", false},
                    TJudgeCase{"BomAndAscii", kBom + "plain\n", true},
                    TJudgeCase{"Utf8WithOneBadByte", "\xD0\xA2\xD0\n", false},
                    TJudgeCase{"Utf8BeforeAZeroByte", std::string("\xD0\xA2\0\xFF", 4), true}),
    [](const testing::TestParamInfo<TJudgeCase>& info) { return info.param.name; });

TEST(JudgeEncodingTest, AStartCutInASequenceIsNotHeldAgainstIt) {
  const std::string start = "ab\xD0\xA2\xE2\x82";
  EXPECT_TRUE(LooksLikeUtf8(start, true));
  EXPECT_FALSE(LooksLikeUtf8(start, false));
  EXPECT_FALSE(LooksLikeUtf8("ab\xD2\xEE", true));
}

}  // namespace
