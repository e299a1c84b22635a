#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/little_memory.h"
#include "support/temporary_folder.h"

namespace {

// More than a block of the stream (1 MiB) and a buffer of its writer (2 MiB).
constexpr std::size_t kLongLineBytes = (std::size_t{3} << 20) + 7;
// What the batch command may take in the runs that hold too long a line.
constexpr rlim_t kDataLimit = rlim_t{64} << 20;

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// How the batch command's standard input is fed: the bytes, then, while the command runs,
// endlessly more of `endless` (until it stops reading) or nothing, the pipe left open.
struct TFeed {
  std::string bytes;
  std::string endless;
  bool leftOpen = false;
};

// Runs the batch command in a child, standard output and error into files; with feed, standard
// input is a pipe written as the feed says; with limit, the child may take that much data memory.
TRun RunBatch(const TTemporaryFolder& folder, std::vector<std::string> arguments,
              const TFeed* feed = nullptr, rlim_t limit = RLIM_INFINITY) {
  int input[2] = {-1, -1};
  if (feed != nullptr && pipe(input) != 0) return {};
  const std::string outPath = folder.Path("stdout");
  const std::string errPath = folder.Path("stderr");
  const pid_t child = fork();
  if (child == 0) {
    if (feed != nullptr) {
      dup2(input[0], 0);
      close(input[0]);
      close(input[1]);
    }
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    const rlimit data{limit, limit};
    setrlimit(RLIMIT_DATA, &data);
    std::vector<char*> argv{const_cast<char*>(VELLUMTRIM_BATCH_PROGRAM)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (feed != nullptr) {
    close(input[0]);
    signal(SIGPIPE, SIG_IGN);  // a command that stops reading ends the writes, not the test
    const auto writeAll = [&input](const std::string& bytes) {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(input[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
      }
      return true;
    };
    writeAll(feed->bytes);
    while (!feed->endless.empty() && writeAll(feed->endless)) {
    }
    if (!feed->leftOpen) close(input[1]);
  }
  TRun run;
  int status = 0;
  waitpid(child, &status, 0);
  if (feed != nullptr && feed->leftOpen) close(input[1]);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  return run;
}

// Bytes of a line, no two neighbours alike, with no line end or 0 byte among them.
std::string LineOf(std::size_t length, unsigned seed) {
  std::string line(length, ' ');
  std::uint32_t state = seed;
  for (char& c : line) {
    state = state * 1664525U + 1013904223U;
    c = static_cast<char>(' ' + (state >> 24) % 95);
  }
  return line;
}

std::string Repeated(const std::string& bytes, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += bytes;
  return repeated;
}

// An input that the command cannot read through: it fails at once, says where and why, and
// writes nothing.
struct TEndlessCase {
  const char* name;
  const char* input;  // "-" for the feed
  TFeed feed;
  rlim_t limit;
  const char* message;  // after "vellumtrim-batch: <input>: "
  const char* encoding = "windows-1251";
};

class BatchEndlessInputTest : public testing::TestWithParam<TEndlessCase> {};

TEST_P(BatchEndlessInputTest, FailsAtOnceWritingNothing) {
  const TEndlessCase& row = GetParam();
  if (kAddressSanitized && row.limit != RLIM_INFINITY) {
    GTEST_SKIP() << "the sanitizers' own memory would count against the limit";
  }
  TTemporaryFolder folder;
  const std::string output = folder.Path("out.txt");
  const bool fed = std::string(row.input) == "-";
  const TRun run =
      RunBatch(folder, {row.input, "-o", output, "--encoding", row.encoding, "--prepend", "#"},
               fed ? &row.feed : nullptr, row.limit);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind(std::string("vellumtrim-batch: ") + row.input + ": " + row.message, 0),
            0U)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEndlessInputTest,
    testing::Values(
        TEndlessCase{"device_of_zeros",
                     "/dev/zero",
                     {},
                     RLIM_INFINITY,
                     "the text ends at a 0 byte at offset 0: what follows it would be lost, and is "
                     "not read from a pipe or device (--stop-at-0 writes the lines before it)"},
        TEndlessCase{"zero_byte_in_a_pipe_left_open",
                     "-",
                     {std::string("a\r\nb\0c", 6), "", true},
                     RLIM_INFINITY,
                     "the text ends at a 0 byte at offset 4: what follows it would be lost"},
        TEndlessCase{"endless_first_line_from_a_pipe",
                     "-",
                     {"", std::string(65536, 'x'), false},
                     kDataLimit,
                     "line 1 at offset 0 is longer than this run can hold: "},
        TEndlessCase{"endless_third_line_from_a_pipe",
                     "-",
                     {"a\rb\r\n", std::string(65536, 'x'), false},
                     kDataLimit,
                     "line 3 at offset 5 is longer than this run can hold: "},
        // CR LF cut at every place where the lines are counted many bytes at a time.
        TEndlessCase{"endless_line_after_many_from_a_pipe",
                     "-",
                     {Repeated("ab\r\n", 100000) + "abc\rd\n", std::string(65536, 'x'), false},
                     kDataLimit,
                     "line 100003 at offset 400006 is longer than this run can hold: "},
        // The offset counts the bytes of UTF-16, the mark's too, not those of the lines' UTF-8.
        TEndlessCase{
            "endless_second_line_of_utf16_from_a_pipe",
            "-",
            {std::string("\xFF\xFE\x4F\x04\n\0", 6), Repeated(std::string("x\0", 2), 32768), false},
            kDataLimit,
            "line 2 at offset 6 is longer than this run can hold: ",
            "utf-16le"}),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file's line too long to hold is told by its number and offset, counted in the
// file, and neither a new file, nor the file itself, nor standard output gets a byte, although
// more lines stand before it than the command holds before it writes.
TEST(BatchLongLineTest, ALineOfAFileTooLongToHoldLeavesEveryOutputAsItWas) {
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' own memory would count against the limit";
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  std::string before = "one\r\n\ntwo\n";
  while (before.size() < (std::size_t{17} << 20)) before += "\rline";
  const std::string bytes = before + "\r\n" + std::string(kDataLimit, 'y') + "\r\n";
  WriteBytes(input, bytes);
  const std::string facts = ": line " + std::to_string((before.size() - 10) / 5 + 5) +
                            " at offset " + std::to_string(before.size() + 2) +
                            " is longer than this run can hold: ";
  for (const std::string& output : {folder.Path("out.txt"), input, std::string("-")}) {
    const TRun run = RunBatch(folder, {input, "-o", output, "--append", "."}, nullptr, kDataLimit);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("vellumtrim-batch: " + input + facts, 0), 0U) << run.err;
    EXPECT_EQ(run.out, "") << output;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("out.txt")));
  EXPECT_EQ(ReadBytes(input), bytes);
}

// Long lines, first or later, ended by each break, come out byte for byte, read from a file
// or a pipe, held before the first write or written as they come.
struct TLongLineCase {
  const char* name;
  std::vector<std::string> operations;
  bool fromPipe;
};

class BatchLongLineTest : public testing::TestWithParam<TLongLineCase> {};

TEST_P(BatchLongLineTest, KeepsEveryByteOfALongLine) {
  const TLongLineCase& row = GetParam();
  TTemporaryFolder folder;
  const std::string first = LineOf(kLongLineBytes, 1);
  const std::string last = LineOf(kLongLineBytes + 1, 2);
  const std::string bytes = first + "\rabcd\n" + last + "\r\n" + first;
  // What each operation makes of a line.
  const auto rewritten = [&row](std::string line) {
    const std::string& operation = row.operations.empty() ? "" : row.operations[0];
    if (operation == "--prepend") return row.operations[1] + line;
    if (operation == "--append") return line + row.operations[1];
    if (operation == "--delete-first") return line.substr(std::stoul(row.operations[1]));
    return line;
  };
  const std::string expected = rewritten(first) + "\r\n" + rewritten("abcd") + "\r\n" +
                               rewritten(last) + "\r\n" + rewritten(first) + "\r\n";
  const std::string input = folder.Path("in.txt");
  const std::string output = folder.Path("out.txt");
  if (!row.fromPipe) WriteBytes(input, bytes);
  std::vector<std::string> arguments{row.fromPipe ? "-" : input, "-o", output};
  arguments.insert(arguments.end(), row.operations.begin(), row.operations.end());
  const TFeed feed{bytes, "", false};
  const TRun run = RunBatch(folder, arguments, row.fromPipe ? &feed : nullptr);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = ReadBytes(output);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchLongLineTest,
    testing::Values(TLongLineCase{"copy_from_a_file", {}, false},
                    TLongLineCase{"copy_from_a_pipe", {}, true},
                    TLongLineCase{"prepend_from_a_file", {"--prepend", "x"}, false},
                    TLongLineCase{"prepend_from_a_pipe", {"--prepend", "x"}, true},
                    TLongLineCase{"append_from_a_file", {"--append", "yz"}, false},
                    TLongLineCase{"delete_first_from_a_pipe", {"--delete-first", "3"}, true},
                    TLongLineCase{"delete_first_from_a_file", {"--delete-first", "3"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same for a regular file of UTF-16, which is counted again only once the line is found too
// long: its number, and its offset in the bytes of UTF-16, the mark's too, from far into the file.
TEST(BatchLongLineTest, ALineOfAUtf16FileTooLongToHoldIsToldWhereItStands) {
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' own memory would count against the limit";
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  std::u16string units = u"one\r\n";
  for (int k = 0; k < 400000; ++k) units += u"\u0436a\n";
  units += u"b\r" + std::u16string(kDataLimit / 2 + 1, u'\u0436') + u"\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteBytes(input, bytes);
  const TRun run = RunBatch(folder, {input, "-o", folder.Path("out.txt"), "--encoding", "utf-16le"},
                            nullptr, kDataLimit);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("vellumtrim-batch: " + input +
                              ": line 400003 at offset 2400016 is longer than this run can hold: ",
                          0),
            0U)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder.Path("out.txt")));
}

// A UTF-16 file of many blocks is read, converted and written whole within the limit on one
// core (no thread beside the command's own), on two (no converting threads) and on all the
// cores there are: the stacks of the many converting threads of a big machine once took more.
class BatchUtf16CoresTest : public testing::TestWithParam<int> {};

TEST_P(BatchUtf16CoresTest, CopiesAFileOfManyBlocksWithinTheLimit) {
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' own memory would count against the limit";
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  const std::string output = folder.Path("out.txt");
  std::string bytes = "\xFF\xFE";
  for (std::size_t k = 0; bytes.size() < (std::size_t{12} << 20); ++k) {
    for (const char16_t unit :
         u"\u0441\u0442\u0440\u043E\u043A\u0430 " + std::u16string(k % 7, u'x')) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    bytes += std::string("\r\0\n\0", 4);
  }
  WriteBytes(input, bytes);
  // The command inherits the cores of this process, which are given back after the run.
  cpu_set_t cores;
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int core = 0; core < CPU_SETSIZE && (GetParam() == 0 || CPU_COUNT(&some) < GetParam());
       ++core) {
    if (CPU_ISSET(core, &cores)) CPU_SET(core, &some);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  const TRun run =
      RunBatch(folder, {input, "-o", output, "--encoding", "utf-16le"}, nullptr, kDataLimit);
  sched_setaffinity(0, sizeof cores, &cores);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(output) == bytes) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Cores, BatchUtf16CoresTest, testing::Values(1, 2, 0),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("all") : std::to_string(info.param);
                         });

// A line longer than a part that the UTF-16 writer converts at once is cut where a character
// starts, and written whole.
TEST(BatchLongLineTest, KeepsALongUtf16LineWhole) {
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  const std::string output = folder.Path("out.txt");
  // "я" in UTF-16LE: 9 MiB of UTF-8 once read, more than a part.
  std::string line;
  for (std::size_t i = 0; i < (std::size_t{9} << 20) / 2 + 1; ++i) line += "\x4F\x04";
  WriteBytes(input, std::string("\xFF\xFE", 2) + line + std::string("\n\0", 2));
  const TRun run =
      RunBatch(folder, {input, "-o", output, "--encoding", "utf-16le", "--prepend", "x"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string expected =
      std::string("\xFF\xFE", 2) + std::string("x\0", 2) + line + std::string("\r\0\n\0", 4);
  const std::string written = ReadBytes(output);
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the bytes differ";
}

}  // namespace
