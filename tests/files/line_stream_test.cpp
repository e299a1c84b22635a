// Lines streamed through a chain of operations in blocks of every size, from a file and from
// a pipe, against the same bytes loaded into a list and run through the list operations and
// through their plain loops.

#include "files/line_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "files/line_file.h"
#include "files/posix_file.h"
#include "operation_chains.h"
#include "random_patterns.h"
#include "support/string_writer.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;
using chains::TChain;
using chains::TKind;

namespace {

// A writer whose bytes nobody sees when the text fails, as a replacement renamed over its
// file once whole.
class TDroppedWriter final : public TByteWriter {
 public:
  bool Write(std::string_view bytes) override {
    written += bytes.size();
    return true;
  }
  bool DropsAllOnFailure() const noexcept override { return true; }
  std::size_t written = 0;
};

// The bytes that come out of the stream, or its error. Like the list's load, it takes the lines
// before a 0 byte that ends the text.
std::string StreamOutcome(int fd, const TChain& chain, std::size_t blockBytes) {
  TStreamedLines::TForm form;
  form.stopAtZero = true;
  TStreamedLines text(
      fd,
      [&chain](TLineChain& c, const TLoadedForm&) {
        for (const chains::TOperation& operation : chain) chains::AddToChain(c, operation);
      },
      form, false, blockBytes);
  TStringWriter out;
  try {
    if (!text.WriteTo(out)) return "(write fell short)";
  } catch (const Exception& error) {
    return chains::ErrorOutcome(error);
  }
  return out.written;
}

std::string StreamFromFile(const std::string& path, const TChain& chain, std::size_t blockBytes) {
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return StreamOutcome(file.Get(), chain, blockBytes);
}

// Through a pipe, which is read as it comes rather than ahead.
std::string StreamFromPipe(const std::string& bytes, const TChain& chain, std::size_t blockBytes) {
  int ends[2];
  if (pipe(ends) != 0) return "(no pipe)";
  TFileDescriptor readEnd(ends[0]);
  // Writes from a thread of its own, because a pipe holds a limited amount and a single thread
  // could block on a full one before reading began. Closing the write end is what gives the reader
  // its end of input.
  std::thread feeder([&bytes, writeEnd = ends[1]] {
    WriteAll(writeEnd, bytes);
    close(writeEnd);
  });
  const std::string outcome = StreamOutcome(readEnd.Get(), chain, blockBytes);
  // Joined before returning, as the thread refers to bytes. The read end is still open at this
  // point, so a stream that stopped early does not turn the feeder's write into a SIGPIPE.
  feeder.join();
  return outcome;
}

// The outcome that streams are measured against: the file is loaded whole, then the operations run
// on the list.
std::string ListOutcome(const std::string& path, const TChain& chain) {
  TLineList list;
  LoadLinesFromFile(list, path);
  return chains::ListOutcome(list, chain, chains::RunOnList);
}

// The text of every edge of splitting, each run with every small block size.
struct TEdgeCase {
  const char* name;
  std::string bytes;
  std::string copied;  // the bytes out of a chain without operations
};

class StreamEdgeTest : public testing::TestWithParam<TEdgeCase> {};

TEST_P(StreamEdgeTest, EveryBlockSizeGivesTheLinesOfTheList) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, GetParam().bytes);
  // Ties the list itself to the bytes spelled out in the table; without this, list and stream
  // could agree on the same wrong result.
  ASSERT_EQ(ListOutcome(path, {}), GetParam().copied);
  // "Delete every N-th" depends on how many lines came before, so its count has to carry on from
  // one block to the next, also when a filter ahead of it has dropped some lines.
  const TChain chainsToRun[] = {
      {},
      {{TKind::KeepLinesContaining, "b", ""}},
      {{TKind::KeepLinesContaining, "b", ""}, {TKind::DeleteEveryNthLine, "2", "1"}},
      {{TKind::DeleteEveryNthLine, "2", "0"}, {TKind::PrependToEachLine, "#", ""}},
      {{TKind::InsertSemicolonBefore, "c", ""}, {TKind::DeleteFirstChars, "1", ""}},
  };
  for (const TChain& chain : chainsToRun) {
    const std::string expected = ListOutcome(path, chain);
    // Blocks of one byte end after every byte of the text, so between a CR and its LF too; the
    // larger ones leave line ends at changing places within a block.
    for (std::size_t blockBytes = 1; blockBytes <= 9; ++blockBytes) {
      EXPECT_EQ(StreamFromFile(path, chain, blockBytes), expected)
          << chains::Describe(chain) << "blocks of " << blockBytes;
      EXPECT_EQ(StreamFromPipe(GetParam().bytes, chain, blockBytes), expected)
          << chains::Describe(chain) << "pipe, blocks of " << blockBytes;
    }
    EXPECT_EQ(StreamFromFile(path, chain, kStreamBlockBytes), expected) << chains::Describe(chain);
  }
}

// About thirty bytes, so even with blocks of 9 the zero byte added to it below lies well after the
// first block.
const std::string kManyLines = "ab\r\nbc\nccb\rd\r\nbbbbbbbbbbbb\r\n\r\n";

// In "only_line_ends" the breaks are CR LF, LF, CR, CR LF, LF and CR, which makes six empty lines.
// A zero byte ends the text, but what stands before it on its line is still a line: "ab\0b\r\nbc"
// gives "ab". Directly after a line end it adds no line, so "ab\r\n\0bc" gives the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEdgeTest,
    testing::Values(TEdgeCase{"empty_file", "", ""},
                    TEdgeCase{"only_line_ends", "\r\n\n\r\r\n\n\r", "\r\n\r\n\r\n\r\n\r\n\r\n"},
                    TEdgeCase{"no_final_line_end", "ab\r\nbc", "ab\r\nbc\r\n"},
                    TEdgeCase{"lines_longer_than_blocks",
                              "abcdefghijklmnopqrstuvwxyz\r\nb\rbcdefghijklmno",
                              "abcdefghijklmnopqrstuvwxyz\r\nb\r\nbcdefghijklmno\r\n"},
                    // Blocks of 1 to 9 bytes end after every CR of these, the LF starting the next.
                    TEdgeCase{"cr_lf_across_blocks", "a\r\nbb\r\nccc\r\nd\r\r\nb\n\rb",
                              "a\r\nbb\r\nccc\r\nd\r\n\r\nb\r\n\r\nb\r\n"},
                    TEdgeCase{"zero_in_first_block", std::string("ab\0b\r\nbc", 8), "ab\r\n"},
                    TEdgeCase{"zero_at_start", std::string("\0ab\r\n", 5), ""},
                    TEdgeCase{"zero_after_line_end", std::string("ab\r\n\0bc", 7), "ab\r\n"},
                    TEdgeCase{"zero_in_late_block",
                              kManyLines + "bcb" + std::string(1, '\0') + "b\r\nb",
                              "ab\r\nbc\r\nccb\r\nd\r\nbbbbbbbbbbbb\r\n\r\nbcb\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random texts that make markers both found and missed, and numbers at every edge.
class TRandomChains {
 public:
  // The standard fixes the sequence of std::mt19937, so a seed repeats the same rounds. Adding,
  // removing or reordering draws changes every round after that point.
  explicit TRandomChains(uint32_t seed) : m_random(seed) {}

  // Gives 0 to n - 1. n must be above 0, and the remainder is taken unsigned so that it cannot be
  // negative.
  int Below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  std::string Bytes() {
    // The last ones: UTF-8 characters of 2, 3 and 4 bytes and a byte that begins none.
    static const std::string kPieces[] = {"a",
                                          "b",
                                          "ab",
                                          " ",
                                          " \xF8\xF2",
                                          "x",
                                          "\xF8",
                                          ";",
                                          "\xD1\x88",
                                          "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "\xD1"};
    static const std::string kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    std::string bytes;
    // One draw in eight gives no lines at once; otherwise there are 0 to 13.
    const int lines = Below(8) == 0 ? 0 : Below(14);
    for (int i = 0; i < lines; ++i) {
      // About one line in five may have up to 39 pieces, the others up to 7, so lines both fit
      // into small blocks and run across many.
      const int parts = Below(5) == 0 ? Below(40) : Below(8);
      for (int k = 0; k < parts; ++k) bytes += kPieces[Below(static_cast<int>(std::size(kPieces)))];
      // The last line goes without an end about half the time.
      if (i + 1 < lines || Below(2) == 0) bytes += kEnds[Below(5)];
    }
    // About one text in ten gets a zero byte, at any place from the start to behind the last byte.
    // The added 1 counts that last place and keeps the argument of Below above 0 for an empty
    // text.
    if (Below(10) == 0)
      bytes.insert(static_cast<std::size_t>(Below(1 + static_cast<int>(bytes.size()))), 1, '\0');
    return bytes;
  }

  // Count arguments as text, among them "x", which is no number, blanks around a digit,
  // hexadecimal forms and the upper end of the 32-bit range, so that chains run into conversion
  // errors as well.
  std::string Number() {
    static const char* const kTexts[] = {"",   "x",  "2 ", " 3",         "$2",       "0x3",
                                         "-1", "-2", "-0", "25",         "24",       "0",
                                         "1",  "2",  "3",  "2147483647", "$FFFFFFFF"};
    return kTexts[Below(static_cast<int>(std::size(kTexts)))];
  }

  // About one time in three the marker is cut from the text, 0 to 3 bytes from a random place. It
  // may then start or end inside a UTF-8 character, or hold a line end or the zero byte. substr
  // shortens a piece that would run past the end.
  std::string Marker(const std::string& bytes) {
    if (!bytes.empty() && Below(3) == 0) {
      return bytes.substr(static_cast<std::size_t>(Below(static_cast<int>(bytes.size()))),
                          static_cast<std::size_t>(Below(4)));
    }
    static const char* const kMarkers[] = {"", "a", "b", "ab", "ba", " ", " \xF8\xF2", "aaa", ";"};
    return kMarkers[Below(static_cast<int>(std::size(kMarkers)))];
  }

  TChain Chain(const std::string& bytes) {
    TChain chain;
    const auto unit =
        Below(2) == 0 ? vellumtrim::TCharacterUnit::Byte : vellumtrim::TCharacterUnit::Utf8;
    const int length = Below(4);
    for (int i = 0; i < length; ++i) {
      const auto kind = static_cast<TKind>(Below(chains::kKinds));
      const bool numbers = OperationOf(kind).arguments[0].kind == vellumtrim::TArgumentKind::Count;
      std::string first = numbers ? Number() : Marker(bytes);
      if (OperationOf(kind).arguments[0].name == "RE" && Below(2) == 0) {
        first = kRandomPatterns[Below(static_cast<int>(std::size(kRandomPatterns)))];
      }
      std::string second = numbers ? Number() : "";
      // No far negative M: the plain loop would pass through every value below 0.
      if (second == "$FFFFFFFF") second = "-1";
      chain.push_back({kind, first, second, unit});
    }
    return chain;
  }

  std::size_t BlockBytes() {
    static const std::size_t kSizes[] = {1, 2, 3, 4, 5, 7, 16, 64, kStreamBlockBytes};
    return kSizes[Below(static_cast<int>(std::size(kSizes)))];
  }

 private:
  std::mt19937 m_random;
};

TEST(StreamRandomTest, RandomChainsGiveWhatTheListAndThePlainLoopsGive) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  TRandomChains random(1201);
  for (int round = 0; round < 1500; ++round) {
    const std::string bytes = random.Bytes();
    const TChain chain = random.Chain(bytes);
    WriteBytes(path, bytes);
    const std::string list = ListOutcome(path, chain);
    TLineList plainList;
    LoadLinesFromFile(plainList, path);
    // The plain loops throw TNeverEnds where they would not stop. There is no result to compare
    // then, so only the start of the list's outcome is checked: rfind with position 0 matches a
    // prefix.
    try {
      ASSERT_EQ(list, chains::ListOutcome(plainList, chain, chains::RunOnReference))
          << "round " << round << ": " << chains::Describe(chain);
    } catch (const reference::TNeverEnds&) {
      // The plain loop would never end: the operation refuses before any change.
      ASSERT_EQ(list.rfind("ERangeError", 0), 0u) << "round " << round << ": " << list;
    }
    const std::size_t blockBytes = random.BlockBytes();
    const std::string streamed = random.Below(4) == 0 ? StreamFromPipe(bytes, chain, blockBytes)
                                                      : StreamFromFile(path, chain, blockBytes);
    ASSERT_EQ(streamed, list) << "round " << round << ", blocks of " << blockBytes << ": "
                              << chains::Describe(chain);
  }
}

// An operation that fails on its first line stops the stream at once, unless an earlier
// "delete every N-th" may still fail further on: the list would have failed there first.
TEST(StreamErrorTest, TheErrorIsTheOneTheListRaisesFirst) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, "a\r\nb\r\nc\r\nd\r\n");
  const TChain laterStepFails = {{TKind::DeleteEveryNthLine, "x", "3"},
                                 {TKind::DeleteFirstChars, "y", ""}};
  EXPECT_EQ(StreamFromFile(path, laterStepFails, 1),
            "EConvertError: 'x' is not a valid integer value");
  // A start of 9 lies beyond the four lines, so 'x' is never converted and the error for 'y'
  // stands.
  const TChain neverReached = {{TKind::DeleteEveryNthLine, "x", "9"},
                               {TKind::DeleteFirstChars, "y", ""}};
  EXPECT_EQ(StreamFromFile(path, neverReached, 1),
            "EConvertError: 'y' is not a valid integer value");
  // Here N is good and the start is bad; the prepend ahead of it raises nothing.
  const TChain badStart = {{TKind::PrependToEachLine, "#", ""},
                           {TKind::DeleteEveryNthLine, "2", "z"}};
  EXPECT_EQ(StreamFromFile(path, badStart, 1), "EConvertError: 'z' is not a valid integer value");
}

// A 0 byte past the blocks read before the first write, in a file whose encoding is named: a
// writer whose bytes would be seen hears nothing, one that drops them on failure may take the
// lines before it; both end with the same facts, in blocks of any size.
TEST(StreamZeroByteTest, AFarZeroFailsBeforeAVisibleWrite) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  // More than the writer holds before it first writes.
  std::string lines;
  while (lines.size() < (std::size_t{3} << 20))
    lines += "line " + std::to_string(lines.size()) + "\r\n";
  WriteBytes(path, lines + std::string("\0tail", 5));
  const std::string facts = "the text ends at a 0 byte at offset " + std::to_string(lines.size()) +
                            ": the 4 bytes after it would be lost";
  for (std::size_t blockBytes : {std::size_t{4096}, kStreamBlockBytes}) {
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(std::to_string(blockBytes) + (dropped ? " dropped" : " seen"));
      TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
      TStreamedLines text(
          file.Get(), [](TLineChain&, const TLoadedForm&) {}, {}, false, blockBytes);
      TStringWriter seen;
      TDroppedWriter unseen;
      try {
        text.WriteTo(dropped ? static_cast<TByteWriter&>(unseen) : seen);
        ADD_FAILURE() << "no error";
      } catch (const EZeroByteError& error) {
        EXPECT_NE(std::string(error.what()).find(facts), std::string::npos) << error.what();
      }
      EXPECT_EQ(seen.written.size(), 0U) << "bytes were written before the error";
    }
  }
}

}  // namespace
