// "As in the file": one judge of the line break for the window's load and the batch's stream,
// whole files judged whole, in any pieces and in UTF-16 alike.

#include "files/line_break_judge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "files/line_file.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

struct TBreaksCase {
  const char* name;
  std::string text;
  TLineBreak judged;
};

class LineBreakJudgeTest : public testing::TestWithParam<TBreaksCase> {};

// The bytes of an ASCII text as UTF-16.
std::string Utf16Of(const std::string& ascii, bool littleEnd) {
  std::string units;
  for (const char c : ascii) {
    units.push_back(littleEnd ? c : '\0');
    units.push_back(littleEnd ? '\0' : c);
  }
  return units;
}

TLineBreak JudgedInPiecesOf(const std::string& bytes, std::size_t piece, TByteForm form) {
  TLineBreakJudge judge(form);
  for (std::size_t at = 0; at < bytes.size(); at += piece) judge.Take(bytes.substr(at, piece));
  return judge.Verdict();
}

// What the stream writes after each line of its input, as-input; the input read to its end.
TLineBreak StreamedBreak(int fd) {
  TStreamedLines::TForm form;
  form.lineBreak = std::nullopt;
  TLoadedForm seen;
  TStreamedLines text(
      fd, [&seen](TLineChain&, const TLoadedForm& found) { seen = found; }, form);
  TFileDescriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
  WriteTextToDescriptor(text, nowhere.Get());
  return seen.lineBreak;
}

TEST_P(LineBreakJudgeTest, TheWindowAndTheBatchJudgeAlike) {
  const TBreaksCase& c = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.text.size()}) {
    if (piece == 0) continue;
    EXPECT_EQ(JudgedInPiecesOf(c.text, piece, TByteForm::SingleByte), c.judged) << piece;
    EXPECT_EQ(JudgedInPiecesOf(Utf16Of(c.text, true), piece, TByteForm::Utf16Le), c.judged)
        << piece;
    EXPECT_EQ(JudgedInPiecesOf(Utf16Of(c.text, false), piece, TByteForm::Utf16Be), c.judged)
        << piece;
  }
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), c.text);
  TLineList list;
  EXPECT_EQ(LoadLinesAndForm(list, folder.Path("in.txt"), {}).lineBreak, c.judged);
  TFileDescriptor in(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(JudgeLineBreaksOfFile(in.Get(), 0, TByteForm::SingleByte), c.judged);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreakJudgeTest,
    testing::Values(TBreaksCase{"empty", "", TLineBreak::CrLf},
                    TBreaksCase{"no_break", "one line", TLineBreak::CrLf},
                    TBreaksCase{"lf", "a\nb\n", TLineBreak::Lf},
                    TBreaksCase{"cr_lf", "a\r\nb\r\n", TLineBreak::CrLf},
                    TBreaksCase{"cr", "a\rb\rc", TLineBreak::Cr},
                    TBreaksCase{"cr_at_the_very_end", "a\r", TLineBreak::Cr},
                    TBreaksCase{"lf_cr_is_two_breaks", "a\n\rb\n\rc\r\n", TLineBreak::Lf},
                    TBreaksCase{"cr_cr_lf", "a\r\r\nb\r\r\nc\n", TLineBreak::CrLf},
                    TBreaksCase{"tie_goes_to_cr_lf", "a\r\nb\n", TLineBreak::CrLf},
                    // Counted in pieces of 4096 UTF-16 units: one CR LF across two of them.
                    TBreaksCase{"cr_lf_across_pieces", std::string(4095, 'x') + "\r\na\n",
                                TLineBreak::CrLf},
                    TBreaksCase{"tie_of_lf_and_cr_goes_to_lf", "a\rb\n", TLineBreak::Lf},
                    TBreaksCase{"nothing_after_a_zero_counts",
                                std::string("a\nb\n\0c\r\nd\r\ne\r\n", 14), TLineBreak::Lf},
                    TBreaksCase{"a_cr_before_the_zero_ends_its_line",
                                std::string("a\nb\r\nc\r\0\n", 10), TLineBreak::CrLf}),
    [](const auto& info) { return std::string(info.param.name); });

// A file whose first MiB ends its lines with LF and whose 400,000 lines after it end with
// CR LF: judged whole, as the window loads it, it is CR LF; from a pipe, by its first MiB as
// documented, LF.
TEST(LineBreakJudgeTest, ARegularFileIsJudgedWholeAndAPipeByItsFirstMiB) {
  std::string text;
  while (text.size() < kJudgedBytes) text += "lf line\n";
  for (int i = 0; i < 400000; ++i) text += "ab\r\n";
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), text);
  TLineList list;
  EXPECT_EQ(LoadLinesAndForm(list, folder.Path("in.txt"), {}).lineBreak, TLineBreak::CrLf);
  EXPECT_EQ(JudgedInPiecesOf(Utf16Of(text, true), 65537, TByteForm::Utf16Le), TLineBreak::CrLf);
  EXPECT_EQ(JudgedInPiecesOf(Utf16Of(text, false), 65537, TByteForm::Utf16Be), TLineBreak::CrLf);
  TFileDescriptor file(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(StreamedBreak(file.Get()), TLineBreak::CrLf);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TFileDescriptor readEnd(ends[0]);
  std::thread writer([&text, writeEnd = ends[1]] {
    WriteAll(writeEnd, text);
    close(writeEnd);
  });
  EXPECT_EQ(StreamedBreak(readEnd.Get()), TLineBreak::Lf);
  writer.join();
}

}  // namespace
