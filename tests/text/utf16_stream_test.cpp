// The stream's UTF-16 as Qt's converters read and write it, where blocks cut the text: a
// regular file is decoded a block ahead on a thread of its own and converted in pieces at
// once, a pipe block by block where it is read. Both must give the same bytes and the same
// errors, whatever the blocks cut: a code unit, a surrogate pair, a lone surrogate, the 0 code
// unit that ends the text.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "support/fault_injection.h"
#include "support/string_writer.h"
#include "support/temporary_folder.h"
#include "text/encodings.h"

using namespace vellumtrim;

namespace {

std::string Utf16(const QString& text, TByteForm form) {
  QStringEncoder encoder(form == TByteForm::Utf16Be ? QStringConverter::Utf16BE
                                                    : QStringConverter::Utf16LE);
  const QByteArray bytes = encoder.encode(text);
  return bytes.toStdString();
}

std::string Utf16Le(const char* utf8) { return Utf16(QString::fromUtf8(utf8), TByteForm::Utf16Le); }

// Lines of letters, Cyrillic and characters beyond the first 65,536 (each a surrogate pair),
// each line one code unit longer than the one before, so that blocks of any size cut pairs,
// units and line breaks at every place; `times` lines.
QString Lines(int times) {
  QString text;
  for (int i = 0; i < times; ++i) {
    text += QString(i % 7, QChar(u'a')) + QString::fromUtf8("ж😀б𝄞😀\r\n");
  }
  return text;
}

// A pair's high half, then a letter: no character, as is a low half alone.
const std::string kLoneHigh(
    "\x3D\xD8"
    "a\0",
    4);
const std::string kLoneLow(
    "\x00\xDE"
    "a\0",
    4);

enum class TInput { RegularFile, Pipe };

struct TSeamCase {
  const char* name;
  std::string bytes;  // UTF-16
  TByteForm form;
  std::vector<std::size_t> blocks;
  bool stopAtZero = false;
  std::optional<std::string> written;  // what the stream writes; none when it fails
  const char* error = nullptr;         // a part of the failure's message and detail
  // From a pipe, where that differs: a pipe is not read after its 0 byte.
  const char* pipeError = nullptr;
};

void PrintTo(const TSeamCase& row, std::ostream* out) { *out << row.name; }

// The input as the stream reads it: a regular file, or the reading end of a pipe that a
// thread of its own fills.
class TInputFile final {
 public:
  TInputFile(const TTemporaryFolder& folder, const std::string& bytes, TInput kind) {
    if (kind == TInput::RegularFile) {
      WriteBytes(folder.Path("in.txt"), bytes);
      m_fd = open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
      return;
    }
    // A stream that stops early closes its end, and the filler's write must fail rather
    // than end the process.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    m_fd = ends[0];
    m_filler = std::thread([bytes, out = ends[1]] {
      // A stream that stops early closes its end: the rest goes nowhere.
      WriteAll(out, bytes);
      close(out);
    });
  }
  ~TInputFile() {
    close(m_fd);
    if (m_filler.joinable()) m_filler.join();
  }
  int Fd() const { return m_fd; }

 private:
  int m_fd = -1;
  std::thread m_filler;
};

TStreamedLines::TForm FormOf(TByteForm form, bool stopAtZero) {
  TStreamedLines::TForm streamed;
  streamed.form = form;
  streamed.transcoder = QtTranscoders();
  streamed.stopAtZero = stopAtZero;
  return streamed;
}

class Utf16SeamTest : public testing::TestWithParam<std::tuple<TSeamCase, TInput>> {};

TEST_P(Utf16SeamTest, WritesTheSameBytesOrFailsAlikeWhateverTheBlocksCut) {
  const auto& [row, kind] = GetParam();
  for (const std::size_t block : row.blocks) {
    TTemporaryFolder folder;
    const TInputFile input(folder, row.bytes, kind);
    TStreamedLines text(
        input.Fd(), [](TLineChain&, const TLoadedForm&) {}, FormOf(row.form, row.stopAtZero), false,
        block);
    TStringWriter out;
    try {
      EXPECT_TRUE(text.WriteTo(out)) << block;
      ASSERT_TRUE(row.written) << "no error, in blocks of " << block;
      EXPECT_EQ(out.written, *row.written) << "in blocks of " << block;
    } catch (const Exception& error) {
      ASSERT_NE(row.error, nullptr) << error.what() << " in blocks of " << block;
      const char* expected =
          kind == TInput::Pipe && row.pipeError != nullptr ? row.pipeError : row.error;
      EXPECT_NE((std::string(error.what()) + ": " + error.Detail()).find(expected),
                std::string::npos)
          << error.what() << ": " << error.Detail() << " in blocks of " << block;
    }
  }
}

std::vector<std::size_t> Small() { return {1, 2, 3, 4, 5, 6, 7, 9, 16, 61}; }

// Bigger than the least piece a block is converted in, so that the pieces cut pairs too.
std::vector<std::size_t> Big() {
  return {kStreamBlockBytes, kStreamBlockBytes + 1, (std::size_t{384} << 10) + 3};
}

std::string Many() { return Utf16(Lines(120000), TByteForm::Utf16Le); }

const TSeamCase kSeamCases[] = {
    {"little_end_first_with_its_mark", "\xFF\xFE" + Utf16(Lines(40), TByteForm::Utf16Le),
     TByteForm::Utf16Le, Small(), false, "\xFF\xFE" + Utf16(Lines(40), TByteForm::Utf16Le)},
    {"big_end_first", Utf16(Lines(40), TByteForm::Utf16Be), TByteForm::Utf16Be, Small(), false,
     Utf16(Lines(40), TByteForm::Utf16Be)},
    {"blocks_of_many_pieces", Many(), TByteForm::Utf16Le, Big(), false, Many()},
    {"a_lone_high_half", Utf16Le("ab\r\n") + kLoneHigh + Utf16Le("cd\r\n"), TByteForm::Utf16Le,
     Small(), false, std::nullopt, "lone surrogate"},
    {"a_lone_low_half", Utf16Le("ab\r\n") + kLoneLow + Utf16Le("cd\r\n"), TByteForm::Utf16Le,
     Small(), false, std::nullopt, "lone surrogate"},
    {"a_high_half_at_the_end", Utf16Le("ab\r\n") + "\x3D\xD8", TByteForm::Utf16Le, Small(), false,
     std::nullopt, "lone surrogate"},
    {"half_a_code_unit_at_the_end", Utf16Le("ab\r\nc") + "d", TByteForm::Utf16Le, Small(), false,
     std::nullopt, "half a code unit"},
    {"a_lone_half_far_in", Many() + kLoneHigh, TByteForm::Utf16Le, Big(), false, std::nullopt,
     "lone surrogate"},
    {"a_lone_half_before_the_0_unit",
     Utf16Le("ab\r\n") + kLoneHigh + std::string(2, '\0') + Utf16Le("d\r\n"), TByteForm::Utf16Le,
     Small(), true, std::nullopt, "lone surrogate"},
    {"a_0_unit_ends_the_text", Utf16Le("ab\r\nc😀") + std::string(2, '\0') + Utf16Le("d\r\n"),
     TByteForm::Utf16Le, Small(), true, Utf16Le("ab\r\nc😀\r\n")},
    {"a_0_unit_fails_the_text", Utf16Le("ab\r\nc😀") + std::string(2, '\0') + Utf16Le("d\r\n"),
     TByteForm::Utf16Le, Small(), false, std::nullopt, "0 byte at offset 14: the 6 bytes after it",
     "0 byte at offset 14: what follows it would be lost, and is not read from a pipe"},
    {"a_0_unit_far_in", Many() + std::string(2, '\0') + Many(), TByteForm::Utf16Le, Big(), true,
     Many()},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf16SeamTest,
                         testing::Combine(testing::ValuesIn(kSeamCases),
                                          testing::Values(TInput::RegularFile, TInput::Pipe)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == TInput::Pipe ? "_pipe" : "_file");
                         });

// A writer that takes `room` bytes, then falls short, as a full disk does.
class TFullWriter final : public TByteWriter {
 public:
  explicit TFullWriter(std::size_t room) : m_room(room) {}
  bool Write(std::string_view bytes) override {
    if (bytes.size() > m_room) return false;
    m_room -= bytes.size();
    written.append(bytes);
    return true;
  }
  std::string written;

 private:
  std::size_t m_room;
};

// A write that falls short ends the stream with the blocks ahead still being decoded and
// converted: it stops, says so, and what it wrote is the text's start.
TEST(Utf16EarlyEndTest, AWriteThatFallsShortStopsTheBlocksDecodedAhead) {
  const std::string bytes = Many();
  for (const TInput kind : {TInput::RegularFile, TInput::Pipe}) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{1} << 20, bytes.size() - 1}) {
      TTemporaryFolder folder;
      const TInputFile input(folder, bytes, kind);
      TStreamedLines text(
          input.Fd(), [](TLineChain&, const TLoadedForm&) {}, FormOf(TByteForm::Utf16Le, false),
          false, std::size_t{64} << 10);
      TFullWriter out(room);
      EXPECT_FALSE(text.WriteTo(out)) << room;
      EXPECT_LE(out.written.size(), room);
      EXPECT_TRUE(bytes.starts_with(out.written)) << room;
    }
  }
}

// A read that fails while blocks are decoded ahead is the stream's error, in its place: what
// was written before it is the text's start.
TEST(Utf16ReadErrorTest, AReadThatFailsAheadIsTheStreamsError) {
  const std::string bytes = Many();
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), bytes);
  const TFileDescriptor in(open(folder.Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC));
  TStreamedLines text(
      in.Get(), [](TLineChain&, const TLoadedForm&) {}, FormOf(TByteForm::Utf16Le, false), false,
      std::size_t{4} << 10);
  text.Start();
  VellumtrimArmFaults("read 1+ 5 */in.txt");
  TStringWriter out;
  try {
    text.WriteTo(out);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
    EXPECT_NE(error.Detail().find(std::strerror(EIO)), std::string::npos) << error.Detail();
  }
  VellumtrimArmFaults(nullptr);
  EXPECT_LT(out.written.size(), bytes.size());
  EXPECT_TRUE(bytes.starts_with(out.written));
}

}  // namespace
