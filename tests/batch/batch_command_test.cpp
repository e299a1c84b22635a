/*
 * Runs the built batch command as a child process on files in a temporary folder and compares exit
 * status, standard output, standard error and the files left behind. Many tests go through
 * RunBatch, which captures the streams in files and can feed a pipe or append to a file; those
 * that need limits, a TMPDIR of their own or the peak memory fork and arrange that before exec.
 * Status 0 is success, 1 a failed run that must leave its output as it was, 2 arguments refused up
 * front. Expected results are exact bytes, so line ends count too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/operation_catalogue.h"
#include "support/little_memory.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace {

// The status is -1 when the command could not be started or was ended by a signal. The tests
// expect 0, 1 or 2, so a crash matches none of them.
struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the batch command with the arguments given, standard output and error into files;
// with standardInput, standard input is a pipe that the bytes are written into; with
// appendTo, standard output is that file opened for appending, as ">>" opens it.
TRun RunBatch(const TTemporaryFolder& folder, const std::vector<std::string>& arguments,
              const std::string* standardInput = nullptr, const std::string* appendTo = nullptr) {
  // With appendTo, the caller's file is standard output and TRun::out stays empty; the caller
  // reads the file itself.
  const std::string outPath = appendTo != nullptr ? *appendTo : folder.Path("stdout");
  const std::string errPath = folder.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int inputPipe[2] = {-1, -1};
  if (standardInput != nullptr) {
    if (pipe(inputPipe) != 0) return {};
    // The read end becomes descriptor 0, then both original descriptors are closed in the child.
    // Were its copy of the write end left open, the command would keep its own input alive and
    // never see the end of it.
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    posix_spawn_file_actions_addclose(&actions, inputPipe[0]);
    posix_spawn_file_actions_addclose(&actions, inputPipe[1]);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   O_WRONLY | O_CREAT | (appendTo != nullptr ? O_APPEND : O_TRUNC),
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv;
  std::string program = VELLUMTRIM_BATCH_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  TRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (standardInput != nullptr) {
    // This side has to drop its read end: with no reader left, a write to a command that has ended
    // fails with EPIPE instead of blocking on a full pipe.
    close(inputPipe[0]);
    signal(SIGPIPE, SIG_IGN);  // a command that stops reading ends the write, not the test
    // write may take less than it is offered, so the loop goes on from `done`. It cannot deadlock
    // against the command's output, since that goes to files.
    for (std::size_t done = 0; spawned == 0 && done < standardInput->size();) {
      const ssize_t n =
          write(inputPipe[1], standardInput->data() + done, standardInput->size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the write end is what gives the command its end of input, so it has to come before
    // waitpid; the other way round both processes would wait for each other.
    close(inputPipe[1]);
  }
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (appendTo == nullptr) run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  return run;
}

// Symbolic links are followed, so a link whose target is absent counts as not existing.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(BatchCommandTest, RunsTheOperationsInTheOrderGiven) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "From: a\r\nx\nFrom: bb\rFrom: c\n\rFrom: d");
  // The input is six lines, "From: a", "x", "From: bb", "From: c", "" and "From: d", as CR, LF and
  // CRLF each end a line and LF CR is two ends. --keep leaves four of them, --delete-every 2 1
  // takes the second and the fourth of these, --delete-first 6 cuts "From: " and --append adds
  // ";", which gives "a;" and "c;". The numbering of --delete-every thus counts the lines that
  // --keep has left, not those of the file.
  const TRun run = RunBatch(
      folder, {folder.Path("in.txt"), "-o", folder.Path("out.txt"), "--keep",
               "From:", "--delete-every", "2", "1", "--delete-first", "6", "--append", ";"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(folder.Path("out.txt")), "a;\r\nc;\r\n");
  EXPECT_EQ(ReadBytes(folder.Path("in.txt")), "From: a\r\nx\nFrom: bb\rFrom: c\n\rFrom: d");
}

TEST(BatchCommandTest, TakesEveryArgumentAsTyped) {
  TTemporaryFolder folder;
  // The prepend makes "-oabcdef" of the line and " 2" cuts those two characters again. "$1" and
  // "x2" are read as 1 and 2: one character goes at position 2, the "b", which leaves "acdef". The
  // first "-o" belongs to --prepend, and only the second one is the option.
  WriteBytes(folder.Path("in.txt"), "abcdef\r\n");
  // "-o" as a text to prepend, " 2" and "$1" as numbers, and the same file in and out.
  const TRun run = RunBatch(folder, {folder.Path("in.txt"), "--prepend", "-o", "-o",
                                     folder.Path("in.txt"), "--delete-first", " 2", "--delete-at",
                                     "$1", "x2", "--semicolon-before-from-25", ""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(folder.Path("in.txt")), "acdef\r\n");
}

TEST(BatchCommandTest, WritesToStandardOutput) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\nb");
  const TRun run = RunBatch(folder, {folder.Path("in.txt"), "-o", "-", "--semicolon-after", "a"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The byte right after the marker becomes ";"; after "a" there is none, so one is added. A line
  // without the marker is treated as if it were found at position 0, counting from 1: "b" has byte
  // 0 + 1 overwritten, 1 being the marker's length.
  EXPECT_EQ(run.out, "a;\r\n;\r\n") << "without the marker, the first byte became \";\"";
  EXPECT_FALSE(Exists(folder.Path("-")));
}

// An output that names a descriptor is written there as it stands, never replaced.
struct TDescriptorCase {
  const char* name;
  const char* output;
  // Chooses the stream to look at: when set, no log is handed over and the lines are expected in
  // TRun::err.
  bool toStandardError;
};

class BatchDescriptorTest : public testing::TestWithParam<TDescriptorCase> {};

TEST_P(BatchDescriptorTest, WritesToTheDescriptorAsItStands) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\nb");
  const std::string log = folder.Path("log.txt");
  WriteBytes(log, "earlier\n");
  // The inode number tells a file written through the open descriptor from one replaced by a
  // rename, which could hold the same bytes under a new number. The earlier line in the log also
  // has to survive, so a truncating open would show as well.
  struct stat before {};
  stat(log.c_str(), &before);
  const TRun run = RunBatch(folder, {folder.Path("in.txt"), "-o", GetParam().output}, nullptr,
                            GetParam().toStandardError ? nullptr : &log);
  EXPECT_EQ(run.status, 0) << run.err;
  if (GetParam().toStandardError) {
    EXPECT_EQ(run.err, "a\r\nb\r\n");
    return;
  }
  EXPECT_EQ(ReadBytes(log), "earlier\na\r\nb\r\n");
  struct stat after {};
  stat(log.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the log was replaced";
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchDescriptorTest,
                         testing::Values(TDescriptorCase{"dash", "-", false},
                                         TDescriptorCase{"dev_stdout", "/dev/stdout", false},
                                         TDescriptorCase{"dev_fd_1", "/dev/fd/1", false},
                                         TDescriptorCase{"dev_stderr", "/dev/stderr", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "-o - >> INPUT" would append the file to itself until the disk is full.
TEST_P(BatchDescriptorTest, RefusesToAppendItsInputToItself) {
  if (GetParam().toStandardError) GTEST_SKIP() << "standard error is not redirected here";
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  WriteBytes(input, "a\nb\n");
  // The input is also the file that standard output appends to. The name "-" or "/dev/stdout" does
  // not give that away, so the command has to compare the files behind the names.
  const TRun run = RunBatch(folder, {input, "-o", GetParam().output}, nullptr, &input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: " + input + ": input file is output file.\n");
  EXPECT_EQ(ReadBytes(input), "a\nb\n");
}

// Lines of mixed ends, long enough to cross the blocks the input is read in.
std::string ManyLines() {
  std::string bytes;
  for (int i = 0; bytes.size() < (std::size_t{3} << 20); ++i) {
    bytes += (i % 3 == 0 ? "From: " : "line ") + std::to_string(i) + std::string(i % 200, 'x');
    bytes += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n";
  }
  return bytes + "From: last";
}

TEST(BatchCommandTest, ReadsStandardInputAsAFile) {
  TTemporaryFolder folder;
  const std::string bytes = ManyLines();
  WriteBytes(folder.Path("in.txt"), bytes);
  const std::vector<std::string> operations{"--keep",   "From:", "--delete-every", "3", "2",
                                            "--append", ";"};
  std::vector<std::string> fromFile{folder.Path("in.txt"), "-o", "-"};
  fromFile.insert(fromFile.end(), operations.begin(), operations.end());
  const TRun fileRun = RunBatch(folder, fromFile);
  ASSERT_EQ(fileRun.status, 0) << fileRun.err;
  // The output for the file is the expected output for the pipe, so it must be known to be of some
  // size: two outputs that are both nearly empty would prove little by being equal.
  ASSERT_GT(fileRun.out.size(), std::size_t{100000});
  std::vector<std::string> fromPipe{"-", "-o", folder.Path("out.txt")};
  fromPipe.insert(fromPipe.end(), operations.begin(), operations.end());
  const TRun pipeRun = RunBatch(folder, fromPipe, &bytes);
  EXPECT_EQ(pipeRun.status, 0) << pipeRun.err;
  EXPECT_EQ(ReadBytes(folder.Path("out.txt")), fileRun.out);
}

TEST(BatchCommandTest, ReplacesItsInputWhileReadingIt) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), ManyLines());
  // This run has to come first, because the next one overwrites in.txt.
  const TRun expected =
      RunBatch(folder, {folder.Path("in.txt"), "-o", "-", "--prepend", "#", "--delete-last", "1"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  std::filesystem::create_symlink(folder.Path("in.txt"), folder.Path("link.txt"));
  const TRun run = RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path("link.txt"),
                                     "--prepend", "#", "--delete-last", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(folder.Path("in.txt")), expected.out);
  // The new text belongs in the link's target; a rename onto the link's own name would have turned
  // the link into a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.txt")));
}

// The peak resident memory of the batch command, in KiB, run in a child of its own.
long PeakMemoryOfBatch(const std::vector<std::string>& arguments) {
  // wait4 returns the resource use of this one child, whereas getrusage would give the largest
  // value of the children waited for so far. Linux counts ru_maxrss in KiB. The result is -1 for a
  // child ended by a signal or with a status other than 0, and a failed exec, which ends with 127,
  // falls under that too.
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(VELLUMTRIM_BATCH_PROGRAM)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(VELLUMTRIM_BATCH_PROGRAM, argv.data());
    // _exit leaves at once; going on from here would have a second copy of the test program run
    // the remaining tests.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;
}

TEST(BatchCommandTest, StreamsABigFileInLittleMemory) {
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' own memory would be measured";
  TTemporaryFolder folder;
  std::string chunk;
  for (int i = 0; chunk.size() < (std::size_t{1} << 20); ++i) {
    chunk +=
        "From: line " + std::to_string(i) + std::string(i % 150, 'x') + (i % 9 ? "\r\n" : "\n");
  }
  {
    std::ofstream big(folder.Path("big.txt"), std::ios::binary);
    // The chunk ends with a whole line, so repeating it gives whole lines throughout. The file
    // comes to at least 256 MiB, four times the 64 MiB that the command may take.
    for (std::size_t written = 0; written < (std::size_t{256} << 20); written += chunk.size()) {
      big << chunk;
    }
  }
  const long peakKiB = PeakMemoryOfBatch({folder.Path("big.txt"), "-o", "-", "--delete-every", "3",
                                          "1", "--semicolon-before", " ", "--keep", "x"});
  // PeakMemoryOfBatch gives -1 for a failed run, which the upper bound alone would let pass, so
  // the lower one is checked first.
  ASSERT_GT(peakKiB, 0) << "the command failed";
  EXPECT_LT(peakKiB, 64 * 1024);
  // In place over itself (a second name keeps the rename away): read from its backup.
  ASSERT_EQ(link(folder.Path("big.txt").c_str(), folder.Path("other name.txt").c_str()), 0);
  const long inPlaceKiB =
      PeakMemoryOfBatch({folder.Path("big.txt"), "-o", folder.Path("big.txt"), "--prepend", "#"});
  ASSERT_GT(inPlaceKiB, 0) << "the command failed";
  EXPECT_LT(inPlaceKiB, 64 * 1024);
}

// A delete-every whose N is no number fails only once line M + 1 comes: until then every line
// must be held back, as the run may still fail. From a pipe of 96 MiB, under a limit of 64 MiB
// of data, the lines wait beyond memory, and a run that fails writes none of them. From a file,
// whose size tells that no line M + 1 can come, none wait at all: the temporary folder of the
// waiting lines does not even exist.
struct THeldCase {
  const char* name;
  bool fromPipe;
  const char* start;  // M
  int status;
};

class BatchHeldLinesTest : public testing::TestWithParam<THeldCase> {};

TEST_P(BatchHeldLinesTest, WaitWithinTheMemoryOfAStream) {
  if (kAddressSanitized) GTEST_SKIP() << "the sanitizers' own memory would count against the limit";
  const THeldCase& row = GetParam();
  TTemporaryFolder folder;
  const std::string output = folder.Path("out.txt");
  const std::string inputFile = folder.Path("in.txt");
  // The sizes belong together: 95 bytes a line, 11038 lines a chunk and 96 chunks make 1059648
  // lines. That is more than the M of 1000000 in one case and far less than the 2000000000 in the
  // others. Another line length or number of chunks has to keep it so, or the cases no longer test
  // what they are named for.
  const std::string line = std::string(94, 'y') + "\n";
  std::string chunk;
  while (chunk.size() < (std::size_t{1} << 20)) chunk += line;
  const std::size_t chunks = 96;
  if (!row.fromPipe) {
    std::ofstream file(inputFile, std::ios::binary);
    for (std::size_t i = 0; i < chunks; ++i) file << chunk;
  }
  // The pipe is made for the file case too; nothing is written into it there, and the command gets
  // an empty standard input.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], 0);
    close(input[0]);
    close(input[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // Limits survive exec, so this one binds the command while the test process stays free of it.
    const rlimit limit{std::size_t{64} << 20, std::size_t{64} << 20};
    setrlimit(RLIMIT_DATA, &limit);
    if (!row.fromPipe) setenv("TMPDIR", "/nonexistent/folder", 1);
    const char* argv[] = {VELLUMTRIM_BATCH_PROGRAM,
                          row.fromPipe ? "-" : inputFile.c_str(),
                          "-o",
                          output.c_str(),
                          "--delete-every",
                          "x",
                          row.start,
                          nullptr};
    execv(argv[0], const_cast<char**>(argv));
    _exit(127);
  }
  close(input[0]);
  signal(SIGPIPE, SIG_IGN);
  for (std::size_t i = 0; row.fromPipe && i < chunks; ++i) {
    // A blocking write takes the whole chunk unless the reader goes away, so any other count means
    // that the command has stopped reading. Whether it was right to do so shows in its exit
    // status.
    if (write(input[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
  }
  close(input[1]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), row.status);
  const std::size_t lines = chunks * (chunk.size() / line.size());
  if (row.status == 0) {
    // Each LF comes out as CRLF, so a line of 95 bytes takes 96, and 1059648 lines make 101726208
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(output), lines * (line.size() + 1));
  } else {
    EXPECT_FALSE(Exists(output));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchHeldLinesTest,
    testing::Values(THeldCase{"pipe_without_a_line_past_M", true, "2000000000", 0},
                    THeldCase{"pipe_with_a_line_past_M", true, "1000000", 1},
                    THeldCase{"file_too_small_for_a_line_past_M", false, "2000000000", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// "10 шт", "none" and "шт." in Windows-1251.
const std::string kPiecesFile = "10 \xF8\xF2\r\nnone\r\n\xF8\xF2.\r\n";
const std::string kPiecesUtf8 = "\xD1\x88\xD1\x82";  // "шт"

struct TTextCase {
  const char* name;
  std::vector<std::string> operations;
  std::string out;
};

class BatchTextTest : public testing::TestWithParam<TTextCase> {};

// The texts are typed in UTF-8 while the file is in Windows-1251, so a match without --bytes
// proves the conversion. The child inherits the environment of the test process, whose locale
// therefore has to use UTF-8.
TEST_P(BatchTextTest, TakesTextsInTheLocalesEncodingOrAsBytes) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), kPiecesFile);
  std::vector<std::string> arguments{folder.Path("in.txt"), "-o", "-"};
  arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
  const TRun run = RunBatch(folder, arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, GetParam().out);
}

// In "every_text_converted", "шт" is put before "10 шт" and ";" then goes before the first "т",
// giving "ш;т10 шт". The digits are written \x31\x30 there because a "1" right after \xF2 would be
// read as part of that escape. In "every_text_drops_its_line_breaks" the marker becomes "10", of
// length 2: in "ab10 шт" the space after it turns into ";", and "abnone", which lacks it, has byte
// 0 + 2, the "b", overwritten.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchTextTest,
    testing::Values(
        TTextCase{"utf8_marker_matches", {"--keep", kPiecesUtf8}, "10 \xF8\xF2\r\n\xF8\xF2.\r\n"},
        TTextCase{"encoding_option_is_the_default",
                  {"--encoding", "windows-1251", "--keep", kPiecesUtf8},
                  "10 \xF8\xF2\r\n\xF8\xF2.\r\n"},
        TTextCase{"raw_windows_1251_bytes",
                  {"--bytes", "--keep", "\xF8\xF2"},
                  "10 \xF8\xF2\r\n\xF8\xF2.\r\n"},
        TTextCase{"raw_utf8_bytes_match_nothing", {"--bytes", "--keep", kPiecesUtf8}, ""},
        TTextCase{
            "every_text_converted",
            {"--keep", kPiecesUtf8, "--prepend", kPiecesUtf8, "--semicolon-before", "\xD1\x82"},
            "\xF8;\xF2\x31\x30 \xF8\xF2\r\n\xF8;\xF2\xF8\xF2.\r\n"},
        // Texts drop their line breaks as the window's text fields do.
        TTextCase{"marker_line_break_dropped",
                  {"--keep", kPiecesUtf8 + "\n"},
                  "10 \xF8\xF2\r\n\xF8\xF2.\r\n"},
        TTextCase{"every_text_drops_its_line_breaks",
                  {"--prepend", "a\r\nb", "--append", "\n", "--semicolon-after", "\r1\n0"},
                  "ab10;\xF8\xF2\r\na;none\r\na;\xF8\xF2.\r\n"},
        TTextCase{"raw_bytes_drop_line_breaks_too",
                  {"--bytes", "--keep", "\xF8\r\xF2"},
                  "10 \xF8\xF2\r\n\xF8\xF2.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same file in Windows-1251 and in UTF-8 ("Товар", "Гвозди 5 шт", with LF), run in the
// encoding each asks for: the same lines come out, each in its own bytes.
const std::string kGoods1251 = "\xD2\xEE\xE2\xE0\xF0\n\xC3\xE2\xEE\xE7\xE4\xE8 5 \xF8\xF2\n";
// "Товар", "Гвозди 5 шт" in KOI8-R, whose capitals lie above its small letters.
const std::string kGoodsKoi8 = "\xF4\xCF\xD7\xC1\xD2\n\xE7\xD7\xCF\xDA\xC4\xC9 5 \xDB\xD4\n";
const std::string kGoodsUtf8 =
    "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\n"
    "\xD0\x93\xD0\xB2\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB8 5 \xD1\x88\xD1\x82\n";
// U+FEFF in UTF-8. Read as Windows-1251 the same bytes are three ordinary characters, which is why
// "bom_is_text_in_windows1251" loses the first of them to --delete-first 1.
const std::string kBom = "\xEF\xBB\xBF";

struct TEncodingCase {
  const char* name;
  std::string file;
  std::vector<std::string> options;  // before the operations
  std::vector<std::string> operations;
  std::string out;
};

class BatchEncodingTest : public testing::TestWithParam<TEncodingCase> {};

TEST_P(BatchEncodingTest, CountsAndConvertsInTheFilesEncoding) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), GetParam().file);
  std::vector<std::string> arguments{folder.Path("in.txt"), "-o", "-"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
  const TRun run = RunBatch(folder, arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, GetParam().out);
}

// Over itself, the form is judged from the text being replaced: by a rename from the old
// file, written in place (a second name keeps the rename away) from its backup.
TEST_P(BatchEncodingTest, OverItselfJudgesTheOldText) {
  for (const bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "written in place" : "replaced by a rename");
    TTemporaryFolder folder;
    WriteBytes(folder.Path("in.txt"), GetParam().file);
    if (secondName) {
      ASSERT_EQ(link(folder.Path("in.txt").c_str(), folder.Path("other.txt").c_str()), 0);
    }
    std::vector<std::string> arguments{folder.Path("in.txt"), "-o", folder.Path("in.txt")};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
    const TRun run = RunBatch(folder, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("in.txt")), GetParam().out);
    // Both names show the new text only if the file was written in place; a rename would have left
    // the old text under other.txt.
    if (secondName) {
      EXPECT_EQ(ReadBytes(folder.Path("other.txt")), GetParam().out);
    }
    // Expected are in.txt and the stdout and stderr that RunBatch puts into the same folder, with
    // other.txt as the fourth in the second round.
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder.Path(""))) {
      ++files;
    }
    EXPECT_EQ(files, secondName ? 4 : 3) << "a temporary file or a backup was left";
  }
}

// The first number says how many characters go, the second from which position on: "Товар" loses
// "ов" and becomes "Тар". In UTF-8 these are four bytes, so counting bytes would show at once.
const std::vector<std::string> kDeleteAtTwoTwo{"--delete-at", "2", "2"};
const std::vector<std::string> kKeepScrews{"--keep", "\xD1\x88\xD1\x82"};  // "шт", typed

// "^.{5}$" matches "Товар", five characters though ten bytes in UTF-8. The replacement "${n}
// ${2}${0}" turns "5 шт" into "5 ш5 шт": the named group, the second group, the whole match.
// "[0-9]+|ш.|x*" extracts "5" and "шт", while the empty matches of x* give no lines. Of two
// --line-breaks the later one holds. Strings with 0 bytes are given their length, and literals are
// split where the next letter or digit would be taken into a \x escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEncodingTest,
    testing::Values(
        // The filters: any case in the file's own encoding, and patterns over its characters.
        TEncodingCase{"windows1251_any_case",
                      kGoods1251,
                      {},
                      {"--ignore-case", "--keep", "тОВАР"},
                      "\xD2\xEE\xE2\xE0\xF0\r\n"},
        TEncodingCase{"koi8r_any_case",
                      kGoodsKoi8,
                      {"--encoding", "koi8-r"},
                      {"--ignore-case", "--keep", "тОВАР"},
                      "\xF4\xCF\xD7\xC1\xD2\r\n"},
        TEncodingCase{"windows1251_case_counts_without_the_option",
                      kGoods1251,
                      {},
                      {"--delete-containing", "товар"},
                      "\xD2\xEE\xE2\xE0\xF0\r\n\xC3\xE2\xEE\xE7\xE4\xE8 5 \xF8\xF2\r\n"},
        TEncodingCase{"utf8_any_case",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--ignore-case", "--delete-containing", "ГВОЗДИ"},
                      "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\r\n"},
        TEncodingCase{"utf8_pattern_counts_characters",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--keep-matching", "^.{5}$"},
                      "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\r\n"},
        TEncodingCase{"windows1251_pattern_any_case",
                      kGoods1251,
                      {},
                      {"--ignore-case", "--delete-matching", "^г[а-я]+ [0-9]"},
                      "\xD2\xEE\xE2\xE0\xF0\r\n"},
        // The rewrites by a text, a pattern and letter case, in the file's own encoding.
        TEncodingCase{"windows1251_replace_any_case",
                      kGoods1251,
                      {},
                      {"--ignore-case", "--replace", "гВОЗДИ", "Болты"},
                      "\xD2\xEE\xE2\xE0\xF0\r\n\xC1\xEE\xEB\xF2\xFB 5 \xF8\xF2\r\n"},
        TEncodingCase{"utf8_replace_any_case",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--ignore-case", "--replace", "гВОЗДИ 5 ШТ", "Болты"},
                      "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\r\n"
                      "\xD0\x91\xD0\xBE\xD0\xBB\xD1\x82\xD1\x8B\r\n"},
        TEncodingCase{"windows1251_replace_matching",
                      kGoods1251,
                      {},
                      {"--replace-matching", "([0-9]+) шт", "$1 pcs"},
                      "\xD2\xEE\xE2\xE0\xF0\r\n\xC3\xE2\xEE\xE7\xE4\xE8 5 pcs\r\n"},
        TEncodingCase{"utf8_replace_matching_by_name",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--replace-matching", "(?<n>[0-9]+) (ш)т", "${n} ${2}${0}"},
                      "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\r\n"
                      "\xD0\x93\xD0\xB2\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB8 5 \xD1\x88"
                      "5 \xD1\x88\xD1\x82\r\n"},
        TEncodingCase{"utf8_extract_matching",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--extract-matching", "[0-9]+|ш.|x*"},
                      "5\r\n\xD1\x88\xD1\x82\r\n"},
        TEncodingCase{"koi8r_upper",
                      kGoodsKoi8,
                      {"--encoding", "koi8-r"},
                      {"--upper"},
                      "\xF4\xEF\xF7\xE1\xF2\r\n\xE7\xF7\xEF\xFA\xE4\xE9 5 \xFB\xF4\r\n"},
        TEncodingCase{"utf8_upper",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      {"--upper"},
                      "\xD0\xA2\xD0\x9E\xD0\x92\xD0\x90\xD0\xA0\r\n"
                      "\xD0\x93\xD0\x92\xD0\x9E\xD0\x97\xD0\x94\xD0\x98 5 \xD0\xA8\xD0\xA2\r\n"},
        // UTF-16 is read as UTF-8: "ТОВАР" back in lower case, in UTF-16LE.
        TEncodingCase{"utf16_lower",
                      std::string("\x22\x04\x1E\x04\x12\x04\x10\x04\x20\x04\n\x00", 12),
                      {"--encoding", "utf-16le"},
                      {"--lower"},
                      std::string("\x42\x04\x3E\x04\x32\x04\x30\x04\x40\x04\r\x00\n\x00", 14)},
        TEncodingCase{"trim_and_delete_blank",
                      "  a\t\n \t\n\nb  c \n",
                      {},
                      {"--delete-blank", "--trim"},
                      "a\r\nb  c\r\n"},
        TEncodingCase{"windows1251_default",
                      kGoods1251,
                      {},
                      kDeleteAtTwoTwo,
                      "\xD2\xE0\xF0\r\n\xC3\xE7\xE4\xE8 5 \xF8\xF2\r\n"},
        TEncodingCase{"utf8_counts_characters",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      kDeleteAtTwoTwo,
                      "\xD0\xA2\xD0\xB0\xD1\x80\r\n\xD0\x93\xD0\xB7\xD0\xB4\xD0\xB8 5 "
                      "\xD1\x88\xD1\x82\r\n"},
        TEncodingCase{"auto_finds_utf8",
                      kGoodsUtf8,
                      {"--encoding", "auto"},
                      kDeleteAtTwoTwo,
                      "\xD0\xA2\xD0\xB0\xD1\x80\r\n\xD0\x93\xD0\xB7\xD0\xB4\xD0\xB8 5 "
                      "\xD1\x88\xD1\x82\r\n"},
        TEncodingCase{"auto_finds_windows1251",
                      kGoods1251,
                      {"--encoding", "auto"},
                      kDeleteAtTwoTwo,
                      "\xD2\xE0\xF0\r\n\xC3\xE7\xE4\xE8 5 \xF8\xF2\r\n"},
        TEncodingCase{"utf8_marker_typed",
                      kGoodsUtf8,
                      {"--encoding", "utf-8"},
                      kKeepScrews,
                      "\xD0\x93\xD0\xB2\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB8 5 \xD1\x88\xD1\x82\r\n"},
        TEncodingCase{"auto_marker_in_windows1251",
                      kGoods1251,
                      {"--encoding", "auto"},
                      kKeepScrews,
                      "\xC3\xE2\xEE\xE7\xE4\xE8 5 \xF8\xF2\r\n"},
        TEncodingCase{
            "line_breaks_as_input", kGoods1251, {"--line-breaks", "as-input"}, {}, kGoods1251},
        TEncodingCase{"line_breaks_lf",
                      "a\r\nb\rc",
                      {"--line-breaks", "lf"},
                      {"--append", "!"},
                      "a!\nb!\nc!\n"},
        TEncodingCase{"line_breaks_cr",
                      "a\r\nb\nc",
                      {"--line-breaks", "cr"},
                      {"--append", "!"},
                      "a!\rb!\rc!\r"},
        TEncodingCase{"line_breaks_crlf_named",
                      "a\nb\n",
                      {"--line-breaks", "as-input", "--line-breaks", "crlf"},
                      {},
                      "a\r\nb\r\n"},
        TEncodingCase{"line_breaks_as_input_of_utf16",
                      std::string("\xFF\xFE"
                                  "a\0\r\0b\0\r\0",
                                  10),
                      {"--encoding", "utf-16le", "--line-breaks", "as-input"},
                      {},
                      std::string("\xFF\xFE"
                                  "a\0\r\0b\0\r\0",
                                  10)},
        TEncodingCase{
            "bom_kept_and_not_counted",
            kBom + kGoodsUtf8,
            {"--encoding", "auto", "--line-breaks", "as-input"},
            {"--delete-first", "1"},
            kBom + "\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\n\xD0\xB2\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB8 5 "
                   "\xD1\x88\xD1\x82\n"},
        // As the window saves an empty list: no line, no byte order mark.
        TEncodingCase{"bom_alone_gives_no_bytes", kBom, {"--encoding", "auto"}, {}, ""},
        TEncodingCase{
            "bom_with_no_line_left", kBom + "ab\n", {"--encoding", "utf-8"}, {"--keep", "x"}, ""},
        TEncodingCase{"bom_is_text_in_windows1251",
                      kBom + "ab\n",
                      {},
                      {"--delete-first", "1"},
                      "\xBB\xBF"
                      "ab\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TRefusedTextCase {
  const char* name;
  std::vector<std::string> operations;
  std::string message;  // the first line on standard error after "vellumtrim-batch: "
};

class BatchRefusedTextTest : public testing::TestWithParam<TRefusedTextCase> {};

// The input is absent on purpose. A run that got as far as opening it would end with status 1 and
// "Cannot open file", so status 2 shows that the text was refused earlier.
TEST_P(BatchRefusedTextTest, RefusesBeforeReadingWithStatus2) {
  TTemporaryFolder folder;
  std::vector<std::string> arguments{folder.Path("missing.txt"), "-o", folder.Path("out.txt")};
  arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
  const TRun run = RunBatch(folder, arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "vellumtrim-batch: " + GetParam().message);
  EXPECT_FALSE(Exists(folder.Path("out.txt")));
}

// In the second case the letters before the character do convert, so the check has to go on past
// them. A count is converted like other texts, so U+FF12 is refused as a character before anyone
// asks whether it is a number. The bytes of the last case are not valid UTF-8, so the message can
// name no character and quotes them as they came.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusedTextTest,
    testing::Values(
        TRefusedTextCase{"chinese_marker",
                         {"--keep", "\xE4\xB8\xAD"},
                         "Windows-1251 has no code for the character '\xE4\xB8\xAD' (U+4E2D)"},
        TRefusedTextCase{"outside_the_plane_after_cyrillic",
                         {"--prepend", "a", "--append", kPiecesUtf8 + "\xF0\x9F\x98\x80"},
                         "Windows-1251 has no code for the character '\xF0\x9F\x98\x80' (U+1F600)"},
        TRefusedTextCase{"fullwidth_digit_count",
                         {"--delete-first", "\xEF\xBC\x92"},
                         "Windows-1251 has no code for the character '\xEF\xBC\x92' (U+FF12)"},
        TRefusedTextCase{"not_in_the_locales_encoding",
                         {"--keep", "\xF8\xF2"},
                         "'\xF8\xF2' is not text in the locale's encoding (--bytes takes raw "
                         "bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TFailureCase {
  const char* name;
  std::vector<std::string> operations;
  std::string message;  // on standard error after "vellumtrim-batch: "
};

class BatchFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(BatchFailureTest, ReportsTheErrorAndWritesNothing) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "abc\r\ndef\r\n");
  WriteBytes(folder.Path("old.txt"), "old");
  // A run that opened this link for writing would create absent.txt, which is looked for at the
  // end.
  std::filesystem::create_symlink(folder.Path("absent.txt"), folder.Path("dangling.txt"));
  // The operation's error comes first also where the save would fail (a missing folder).
  for (const std::string output : {"new.txt", "old.txt", "-", "dangling.txt", "none/out.txt"}) {
    std::vector<std::string> arguments{folder.Path("in.txt"), "-o",
                                       output == "-" ? output : folder.Path(output)};
    arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
    const TRun run = RunBatch(folder, arguments);
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, "vellumtrim-batch: " + GetParam().message + "\n") << output;
    EXPECT_EQ(run.out, "") << output;
  }
  EXPECT_FALSE(Exists(folder.Path("new.txt")));
  EXPECT_FALSE(Exists(folder.Path("absent.txt")));
  EXPECT_EQ(ReadBytes(folder.Path("old.txt")), "old");
}

// Messages are in UTF-8 whatever came in: the Windows-1251 bytes E4 E2 E0 given with --bytes are
// shown as "два", and UTF-8 bytes given the same way appear unchanged. With two bad numbers, the
// one of the earlier operation is reported, "x" and not "y".
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailureTest,
    testing::Values(
        TFailureCase{"bad_count",
                     {"--prepend", "x", "--delete-last", "2a"},
                     "'2a' is not a valid integer value."},
        TFailureCase{"step_empty", {"--delete-every", "", "1"}, "'' is not a valid integer value."},
        // A number is taken as a number field takes a pasted text, line break and all.
        TFailureCase{"count_keeps_its_line_break",
                     {"--delete-first", "2\n"},
                     "'2\n' is not a valid integer value."},
        TFailureCase{"step_x", {"--delete-every", "x", "1"}, "'x' is not a valid integer value."},
        TFailureCase{
            "step_2x", {"--delete-every", "2x", "1"}, "'2x' is not a valid integer value."},
        TFailureCase{"a_later_count_after_a_bad_step",
                     {"--delete-every", "x", "1", "--delete-first", "y"},
                     "'x' is not a valid integer value."},
        // The refusal is shown in the terminal's UTF-8:
        // "Удалить каждую N-ю строку: N должно быть не меньше 1, а задано 0."
        TFailureCase{"step_0_refused",
                     {"--delete-every", "0", "1"},
                     "\xD0\xA3\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xB8\xD1\x82\xD1\x8C "
                     "\xD0\xBA\xD0\xB0\xD0\xB6\xD0\xB4\xD1\x83\xD1\x8E N-\xD1\x8E "
                     "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD1\x83: N "
                     "\xD0\xB4\xD0\xBE\xD0\xBB\xD0\xB6\xD0\xBD\xD0\xBE "
                     "\xD0\xB1\xD1\x8B\xD1\x82\xD1\x8C \xD0\xBD\xD0\xB5 "
                     "\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8C\xD1\x88\xD0\xB5 1, \xD0\xB0 "
                     "\xD0\xB7\xD0\xB0\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBE 0."},
        TFailureCase{"converted_text_in_message",
                     {"--delete-first", "\xD0\xB4\xD0\xB2\xD0\xB0"},
                     "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."},
        TFailureCase{"utf8_bytes_in_message",
                     {"--bytes", "--delete-first", "\xD0\xB4\xD0\xB2\xD0\xB0"},
                     "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."},
        TFailureCase{"windows_1251_bytes_in_message",
                     {"--bytes", "--delete-first", "\xE4\xE2\xE0"},
                     "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."},
        TFailureCase{"converted_on_request_in_message",
                     {"--encoding", "windows-1251", "--delete-first", "\xD0\xB4\xD0\xB2\xD0\xB0"},
                     "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."}),
    [](const auto& info) { return std::string(info.param.name); });

// A message quoting a typed text shows it as typed, whichever encoding the lines are in, named
// or judged under any fallback: the quoted bytes are read in the lines' own encoding. So in a
// single run and over many files, where the count is refused before any file is touched.
struct TQuotedTextCase {
  const char* name;
  std::vector<std::string> encoding;  // the options that choose it
  std::string file;                   // INPUT's bytes
};

class BatchQuotedTextTest : public testing::TestWithParam<TQuotedTextCase> {};

TEST_P(BatchQuotedTextTest, QuotesTheTextAsTyped) {
  // In the single-byte encodings used here "ё" has its code apart from the other small letters, so
  // a conversion that merely shifts a range would garble it. "x" is the control: it is the same
  // byte in all of them.
  const std::string typed[] = {"\xD0\xB4\xD0\xB2\xD0\xB0", "\xD1\x91\xD0\xB6", "x"};  // "два", "ёж"
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), GetParam().file);
  for (const std::string& text : typed) {
    const std::string message = "'" + text + "' is not a valid integer value.";
    std::vector<std::string> single{folder.Path("in.txt"), "-o", folder.Path("out.txt")};
    std::vector<std::string> many{"--in-place"};
    // Both lists get the same options and the same bad count, yet the statuses differ: the single
    // run fails with 1 while it works on the lines, --in-place refuses its arguments with 2.
    for (std::vector<std::string>* arguments : {&single, &many}) {
      arguments->insert(arguments->end(), GetParam().encoding.begin(), GetParam().encoding.end());
      arguments->insert(arguments->end(), {"--delete-first", text});
    }
    many.insert(many.end(), {"--", folder.Path("in.txt")});
    const TRun run = RunBatch(folder, single);
    EXPECT_EQ(run.status, 1) << text;
    EXPECT_EQ(run.err, "vellumtrim-batch: " + message + "\n");
    EXPECT_FALSE(Exists(folder.Path("out.txt")));
    const TRun inPlace = RunBatch(folder, many);
    EXPECT_EQ(inPlace.status, 2) << text;
    // The + 1 takes the line end into the comparison. Without a line end, find gives npos, npos +
    // 1 wraps round to 0, and the empty string fails the test.
    EXPECT_EQ(inPlace.err.substr(0, inPlace.err.find('\n') + 1),
              "vellumtrim-batch: " + message + "\n");
    EXPECT_EQ(ReadBytes(folder.Path("in.txt")), GetParam().file);
  }
}

// "Привет" in each single-byte encoding, and in UTF-8.
const std::string kKoi8R = "\xF0\xD2\xC9\xD7\xC5\xD4\r\n";
const std::string kIbm866 = "\x8F\xE0\xA8\xA2\xA5\xE2\r\n";
const std::string kWindows1251 = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
const std::string kUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n";

// --fallback names the encoding that auto settles on when the bytes are not valid UTF-8. The
// KOI8-R and IBM866 files are such, so the typed text passes through that encoding and has to come
// back from it unharmed. The UTF-16 literal is split because the "a" would otherwise join the
// escape \xFE.
INSTANTIATE_TEST_SUITE_P(
    Rows, BatchQuotedTextTest,
    testing::Values(
        TQuotedTextCase{"default", {}, kWindows1251},
        TQuotedTextCase{"windows_1251", {"--encoding", "windows-1251"}, kWindows1251},
        TQuotedTextCase{"koi8r", {"--encoding", "koi8-r"}, kKoi8R},
        TQuotedTextCase{"ibm866", {"--encoding", "cp866"}, kIbm866},
        TQuotedTextCase{"utf8", {"--encoding", "utf-8"}, kUtf8},
        TQuotedTextCase{"utf16le",
                        {"--encoding", "utf-16le"},
                        std::string("\xFF\xFE"
                                    "a\0",
                                    4)},
        TQuotedTextCase{"auto_utf8", {"--encoding", "auto"}, kUtf8},
        TQuotedTextCase{"auto_windows_1251", {"--encoding", "auto"}, kWindows1251},
        TQuotedTextCase{"auto_under_koi8r", {"--fallback", "koi8-r", "--encoding", "auto"}, kKoi8R},
        TQuotedTextCase{
            "auto_under_ibm866", {"--fallback", "ibm866", "--encoding", "auto"}, kIbm866}),
    [](const auto& info) { return std::string(info.param.name); });

// A 0 byte far into the file, past the blocks read before the first line is written: the run
// fails with the same facts whatever the output, and every output stays as it was. A new file
// or a replacement may find the byte as it streams; a descriptor and a file written in place
// must be told before a byte goes out.
TEST(BatchCommandTest, AZeroByteFarInLeavesEveryOutputAsItWas) {
  TTemporaryFolder folder;
  const std::string lines = ManyLines() + "\r\n";
  // The length is given because the string starts with a 0 byte. Offsets count from 0, so that
  // byte is at lines.size(), and the 6 bytes after it are "tail" and CRLF.
  const std::string bytes = lines + std::string("\0tail\r\n", 7);
  const std::string input = folder.Path("in.txt");
  WriteBytes(input, bytes);
  WriteBytes(folder.Path("old.txt"), "old");
  WriteBytes(folder.Path("linked.txt"), "linked");
  // With a second name, a rename would part linked.txt from second-link.txt, so this output stands
  // for the files that are written in place.
  std::filesystem::create_hard_link(folder.Path("linked.txt"), folder.Path("second-link.txt"));
  const std::string facts = ": the text ends at a 0 byte at offset " +
                            std::to_string(lines.size()) +
                            ": the 6 bytes after it would be lost (--stop-at-0 writes the lines "
                            "before it)\n";
  for (const std::string output : {"new.txt", "old.txt", "linked.txt", "-", "in.txt"}) {
    for (const std::vector<std::string>& operations :
         {std::vector<std::string>{}, std::vector<std::string>{"--keep", "From:"}}) {
      std::vector<std::string> arguments{input, "-o", output == "-" ? output : folder.Path(output)};
      arguments.insert(arguments.end(), operations.begin(), operations.end());
      const TRun run = RunBatch(folder, arguments);
      EXPECT_EQ(run.status, 1) << output;
      EXPECT_EQ(run.err, "vellumtrim-batch: " + input + facts) << output;
      EXPECT_EQ(run.out, "") << output;
    }
  }
  EXPECT_FALSE(Exists(folder.Path("new.txt")));
  EXPECT_EQ(ReadBytes(folder.Path("old.txt")), "old");
  EXPECT_EQ(ReadBytes(folder.Path("linked.txt")), "linked");
  EXPECT_EQ(ReadBytes(input), bytes);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path(""))) {
    left.push_back(entry.path().filename().string());
  }
  // A folder is listed in no particular order, so the names are sorted before they are compared.
  // "stdout" and "stderr" are RunBatch's own.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.txt", "linked.txt", "old.txt", "second-link.txt",
                                            "stderr", "stdout"}))
      << "no replacement or backup stays behind";
}

TEST(BatchCommandTest, ReportsFileErrorsWithTheName) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\r\n");
  TRun run = RunBatch(folder, {folder.Path("missing.txt"), "-o", folder.Path("out.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: Cannot open file " + folder.Path("missing.txt") +
                         ": No such file or directory.\n");
  // The input can be read this time, so the message has to name the output, followed by the
  // system's reason.
  run = RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path("no/out.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: Cannot create file " + folder.Path("no/out.txt") +
                         ": No such file or directory.\n");
  EXPECT_FALSE(Exists(folder.Path("out.txt")));
}

struct TUsageCase {
  const char* name;
  std::vector<std::string> arguments;
};

class BatchUsageTest : public testing::TestWithParam<TUsageCase> {};

TEST_P(BatchUsageTest, ExitsWithStatus2AndAHint) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\r\n");
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) {
    // "IN" and "OUT" stand for paths in the temporary folder, which does not exist yet when the
    // table is made; other words are passed on unchanged.
    arguments.push_back(argument == "IN"    ? folder.Path("in.txt")
                        : argument == "OUT" ? folder.Path("out.txt")
                                            : argument);
  }
  const TRun run = RunBatch(folder, arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("vellumtrim-batch --help"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(Exists(folder.Path("out.txt")));
}

// --ignore-case and --reverse apply to the operation that comes next, so they are refused before
// one that cannot take them and at the end, as in "--sort --reverse". --delete-at needs two
// numbers and gets one. In "text_outside_windows_1251" the euro sign, E2 82 AC, does have a code
// in Windows-1251, and it is the character after it that has none. IN exists and can be read, so
// status 2 comes from the arguments alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUsageTest,
    testing::Values(
        TUsageCase{"nothing", {}}, TUsageCase{"no_output", {"IN", "--keep", "a"}},
        TUsageCase{"no_input", {"-o", "OUT"}}, TUsageCase{"two_inputs", {"IN", "IN", "-o", "OUT"}},
        TUsageCase{"unknown_option", {"IN", "-o", "OUT", "--delete-all"}},
        TUsageCase{"missing_argument", {"IN", "-o", "OUT", "--delete-at", "1"}},
        TUsageCase{"output_twice", {"IN", "-o", "OUT", "-o", "OUT"}},
        TUsageCase{"unknown_encoding", {"IN", "-o", "OUT", "--encoding", "koi8-u"}},
        TUsageCase{"unknown_line_breaks", {"IN", "-o", "OUT", "--line-breaks", "unix"}},
        TUsageCase{"auto_text_outside_the_files_windows_1251",
                   {"IN", "-o", "OUT", "--encoding", "auto", "--keep", "\xF0\x9F\x98\x80"}},
        TUsageCase{"text_outside_windows_1251",
                   {"IN", "-o", "OUT", "--encoding", "windows-1251", "--keep",
                    "\xE2\x82\xAC\xF0\x9F\x98\x80"}},
        TUsageCase{"pattern_that_does_not_compile", {"IN", "-o", "OUT", "--keep-matching", "a(b"}},
        TUsageCase{"replacement_with_a_group_the_pattern_lacks",
                   {"IN", "-o", "OUT", "--replace-matching", "(a)", "$2"}},
        TUsageCase{"ignore_case_before_trim", {"IN", "-o", "OUT", "--ignore-case", "--trim"}},
        TUsageCase{"ignore_case_before_a_rewrite",
                   {"IN", "-o", "OUT", "--ignore-case", "--prepend", "a"}},
        TUsageCase{"ignore_case_before_nothing",
                   {"IN", "-o", "OUT", "--keep", "a", "--ignore-case"}},
        TUsageCase{"reverse_before_no_sort", {"IN", "-o", "OUT", "--reverse", "--keep", "a"}},
        TUsageCase{"reverse_before_nothing", {"IN", "-o", "OUT", "--sort", "--reverse"}},
        TUsageCase{"subtract_without_its_file", {"IN", "-o", "OUT", "--subtract"}},
        TUsageCase{"memory_of_no_unit", {"IN", "-o", "OUT", "--memory", "12X", "--sort"}},
        TUsageCase{"memory_below_a_mebibyte", {"IN", "-o", "OUT", "--memory", "100K", "--sort"}},
        TUsageCase{"memory_without_a_size", {"IN", "-o", "OUT", "--sort", "--memory"}},
        TUsageCase{"bytes_and_encoding",
                   {"IN", "-o", "OUT", "--bytes", "--encoding", "windows-1251", "--keep", "a"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before any line is read: the pattern's character, or the replacement's, and PCRE2's reason.
TEST(BatchCommandTest, NamesWhereAPatternOrAReplacementGoesWrongAndWhy) {
  // Positions count characters from 1, not bytes: "шт(" is three characters in five bytes, and its
  // error is at 4, just past the end, as "ab[c" gives 5. In "шт${n}${x}" the unknown "${x}" starts
  // at 7, since "${n}" takes 3 to 6.
  const struct {
    std::vector<std::string> operations;
    const char* message;
  } cases[] = {
      {{"--keep", "a", "--delete-matching", "ab[c"},
       "Регулярное выражение: ошибка у символа 5: missing terminating ] for character class"},
      {{"--replace-matching", "шт(", "x"},
       "Регулярное выражение: ошибка у символа 4: missing closing parenthesis"},
      {{"--replace-matching", "(?<n>a)", "x$2"}, "Замена: ошибка у символа 2: unknown substring"},
      {{"--replace-matching", "(?<n>a)", "шт${n}${x}"},
       "Замена: ошибка у символа 7: unknown substring"},
      {{"--replace-matching", "(?<n>a)", "${n"},
       "Замена: ошибка у символа 4: expected closing curly bracket in replacement string"},
  };
  for (const auto& [operations, message] : cases) {
    SCOPED_TRACE(message);
    TTemporaryFolder folder;
    WriteBytes(folder.Path("in.txt"), "a\r\n");
    std::vector<std::string> arguments{folder.Path("in.txt"), "-o", folder.Path("out.txt"),
                                       "--encoding", "utf-8"};
    arguments.insert(arguments.end(), operations.begin(), operations.end());
    const TRun run = RunBatch(folder, arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("vellumtrim-batch: ") + message);
    EXPECT_FALSE(Exists(folder.Path("out.txt")));
  }
}

// Empty lines at the end of the text, and at the end of the whole lines of a block (the last
// line, without a line end, goes on in the next).
TEST(BatchCommandTest, APatternFindsEveryEmptyLine) {
  // A break ends its line and starts no further one at the end of the text: "a\n\nb\n\n" is "a",
  // "", "b" and "", so deleting "^$" leaves two lines. "\n\n" is two empty lines, and both are
  // kept.
  const struct {
    const char* in;
    const char* operation;
    const char* out;
  } cases[] = {
      {"a\n\nb\n\n", "--delete-matching", "a\r\nb\r\n"},
      {"a\r\n\r\n", "--delete-matching", "a\r\n"},
      {"a\n\nb\r\n\r\nc", "--keep-matching", "\r\n\r\n"},
      {"\n\n", "--keep-matching", "\r\n\r\n"},
  };
  for (const auto& [in, operation, out] : cases) {
    SCOPED_TRACE(in);
    TTemporaryFolder folder;
    WriteBytes(folder.Path("in.txt"), in);
    const TRun run =
        RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path("out.txt"), operation, "^$"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("out.txt")), out);
  }
}

// Lines are equal whatever break ended them, and in any case with --ignore-case.
TEST(BatchCommandTest, SortsAndDeletesDuplicatesWhateverBreakEndsALine) {
  TTemporaryFolder folder;
  // The lines are "b", "a", "b", "A", "", "" and "B". Of equal lines the first stays where it
  // stood. With case ignored, "A" and "B" are duplicates too, and "b", "a" and one empty line
  // remain.
  WriteBytes(folder.Path("in.txt"), "b\r\na\nb\rA\n\r\n\nB");
  const std::string in = folder.Path("in.txt");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--delete-duplicates"}).out,
            "b\r\na\r\nA\r\n\r\nB\r\n");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--ignore-case", "--delete-duplicates"}).out,
            "b\r\na\r\n\r\n");
  // In byte order the empty lines come first and capitals come before small letters, "A" being
  // 0x41 and "a" 0x61.
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--sort-bytes"}).out,
            "\r\n\r\nA\r\nB\r\na\r\nb\r\nb\r\n");
  // --reverse turns the order of unequal lines round, while lines equal but for case keep the
  // order of the input: "b", "b", "B", then "a", "A".
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--reverse", "--ignore-case", "--sort-bytes"}).out,
            "b\r\nb\r\nB\r\na\r\nA\r\n\r\n\r\n");
}

// The other list is read by INPUT's rules: under auto as its own bytes are judged, its lines
// then compared in INPUT's encoding.
TEST(BatchCommandTest, ComparesWithAListReadByTheInputsRules) {
  TTemporaryFolder folder;
  // "привет" in Windows-1251, and in UTF-8 in the list.
  WriteBytes(folder.Path("in.txt"), "\xEF\xF0\xE8\xE2\xE5\xF2\r\nhello\r\nHELLO\r\n");
  WriteBytes(folder.Path("list.txt"), "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\nhello\n");
  const std::string in = folder.Path("in.txt");
  const std::string list = folder.Path("list.txt");
  // Under auto the input is judged Windows-1251 and the list UTF-8, each by its own bytes, so
  // "привет" is found in both and goes, as does "hello". "HELLO" stays because case counts here.
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--encoding", "auto", "--subtract", list}).out,
            "HELLO\r\n");
  EXPECT_EQ(
      RunBatch(folder, {in, "-o", "-", "--encoding", "auto", "--ignore-case", "--intersect", list})
          .out,
      "\xEF\xF0\xE8\xE2\xE5\xF2\r\nhello\r\nHELLO\r\n");
  // Named, the list is read in that encoding too: its UTF-8 bytes are not those of the input.
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--intersect", list}).out, "hello\r\n");
}

// The other list's lines end with any break, as INPUT's do; an empty list is no line.
TEST(BatchCommandTest, ComparesLinesWhateverTheirBreaks) {
  TTemporaryFolder folder;
  // The list holds the first four lines of the input in another order, each with a different break
  // than there and the last with none. A comparison that took the breaks in would find no two
  // lines equal.
  WriteBytes(folder.Path("in.txt"), "a\r\nb\nc\rd\r\ne");
  WriteBytes(folder.Path("list.txt"), "d\nc\r\na\rb");
  WriteBytes(folder.Path("empty.txt"), "");
  const std::string in = folder.Path("in.txt");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--subtract", folder.Path("list.txt")}).out, "e\r\n");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--intersect", folder.Path("list.txt")}).out,
            "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--subtract", folder.Path("empty.txt")}).out,
            "a\r\nb\r\nc\r\nd\r\ne\r\n");
  EXPECT_EQ(RunBatch(folder, {in, "-o", "-", "--intersect", folder.Path("empty.txt")}).out, "");
}

TEST(BatchCommandTest, AListThatCannotBeReadFailsBeforeAnyLineIsWritten) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\r\nb\r\n");
  WriteBytes(folder.Path("old.txt"), "old");
  for (const std::string output : {"new.txt", "old.txt"}) {
    const TRun run = RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path(output), "--sort",
                                       "--subtract", folder.Path("absent.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vellumtrim-batch: Cannot open file " + folder.Path("absent.txt") +
                           ": No such file or directory.\n");
  }
  EXPECT_FALSE(Exists(folder.Path("new.txt")));
  EXPECT_EQ(ReadBytes(folder.Path("old.txt")), "old");
}

// Runs the batch command with $TMPDIR set to tmp and the files it writes limited to fileLimit
// bytes, as a full disk would stop them.
TRun RunBatchWithTemporaryFolder(const TTemporaryFolder& folder, const std::string& tmp,
                                 const std::vector<std::string>& arguments,
                                 rlim_t fileLimit = RLIM_INFINITY) {
  const std::string outPath = folder.Path("stdout");
  const std::string errPath = folder.Path("stderr");
  // fork is used instead of posix_spawn because TMPDIR, the signal and the limit are set between
  // fork and exec, where they touch neither the test process nor later runs.
  const pid_t child = fork();
  if (child == 0) {
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    setenv("TMPDIR", tmp.c_str(), 1);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit{fileLimit, fileLimit};
    // The limit and the ignored signal carry over exec. The limit holds for standard output as
    // well, since that is a plain file here.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char*> argv{const_cast<char*>(VELLUMTRIM_BATCH_PROGRAM)};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(VELLUMTRIM_BATCH_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  TRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  return run;
}

// Some MiB of lines, with equal ones, ones equal but for case and numbers, in both breaks.
std::string LinesBeyondAMebibyte() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
    const int n = (i * 7919) % 20011;
    text += (n % 3 == 0 ? "Line " : "line ") + std::to_string(n % 5000) + " " +
            std::string(static_cast<std::size_t>(n % 40), 'x') + (i % 4 ? "\r\n" : "\n");
  }
  return text;
}

// Another list of some MiB, some of its lines those of LinesBeyondAMebibyte but for their break
// or their case.
std::string ListBeyondAMebibyte() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{2} << 20); ++i) {
    const int n = static_cast<int>(int64_t{i} * 104729 % 20011);
    text += (n % 2 == 0 ? "LINE " : "line ") + std::to_string(n % 9000) + " " +
            std::string(static_cast<std::size_t>(n % 40), 'x') + (i % 3 ? "\n" : "\r\n");
  }
  return text;
}

// Beyond --memory the lines, and the other list's, go to temporary files and come back in the
// same order as in memory; the files are gone once the run ends.
TEST(BatchCommandTest, BeyondItsMemoryGivesTheSameLinesAndLeavesNoFile) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), LinesBeyondAMebibyte());
  WriteBytes(folder.Path("list.txt"), ListBeyondAMebibyte());
  const std::string list = folder.Path("list.txt");
  // A folder of its own, so that the check for emptiness sees the command's temporary files alone
  // and not the stdout and stderr beside it.
  const std::string tmp = folder.Path("tmp");
  std::filesystem::create_directory(tmp);
  const std::vector<std::vector<std::string>> operations{
      {"--sort-bytes"},
      {"--reverse", "--sort-numeric"},
      {"--ignore-case", "--delete-duplicates"},
      {"--delete-duplicates", "--reverse", "--ignore-case", "--sort"},
      {"--subtract", list},
      {"--ignore-case", "--intersect", list},
      {"--delete-duplicates", "--ignore-case", "--subtract", list, "--sort-bytes"}};
  for (const std::vector<std::string>& operation : operations) {
    std::vector<std::string> arguments{folder.Path("in.txt"), "-o", "-"};
    arguments.insert(arguments.end(), operation.begin(), operation.end());
    const TRun inMemory = RunBatchWithTemporaryFolder(folder, tmp, arguments);
    // The option goes in after the three arguments "in.txt", "-o" and "-", and before the
    // operations. The input is at least 3 MiB, so it cannot be held within the 1 MiB allowed here.
    arguments.insert(arguments.begin() + 3, {"--memory", "1M"});
    const TRun beyond = RunBatchWithTemporaryFolder(folder, tmp, arguments);
    ASSERT_EQ(inMemory.status, 0) << operation[0] << inMemory.err;
    EXPECT_EQ(beyond.status, 0) << operation[0] << beyond.err;
    // EXPECT_TRUE on the comparison, as EXPECT_EQ would print megabytes of lines when they differ.
    EXPECT_TRUE(beyond.out == inMemory.out) << operation[0];
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << operation[0];
  }
}

TEST(BatchCommandTest, ATemporaryFileThatCannotBeWrittenFailsTheRunWithItsReason) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), LinesBeyondAMebibyte());
  WriteBytes(folder.Path("list.txt"), ListBeyondAMebibyte());
  const std::string tmp = folder.Path("tmp");
  std::filesystem::create_directory(tmp);
  // Every file of at most 128 KiB, less than a run of lines or of the list's keys: into standard
  // output, whose file the limit would stop too, but only once lines come.
  for (const std::string operation : {"--sort-bytes", "--subtract"}) {
    std::vector<std::string> arguments{
        folder.Path("in.txt"), "-o", "-", "--memory", "1M", operation};
    if (operation == "--subtract") arguments.push_back(folder.Path("list.txt"));
    const TRun full = RunBatchWithTemporaryFolder(folder, tmp, arguments, rlim_t{128} << 10);
    EXPECT_EQ(full.status, 1) << operation;
    // "File too large" is the system's text for EFBIG, the error that a write past the limit gives
    // once SIGXFSZ is ignored.
    EXPECT_EQ(full.err, "vellumtrim-batch: Cannot write a temporary file: File too large.\n");
    EXPECT_TRUE(full.out.empty()) << operation;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << operation;
  }
  // TMPDIR names a folder that does not exist, and the 1 MiB of memory makes the sort need a
  // temporary file there. The message names the folder, and the output must not have been created.
  const TRun none = RunBatchWithTemporaryFolder(
      folder, folder.Path("absent"),
      {folder.Path("in.txt"), "-o", folder.Path("new.txt"), "--memory", "1M", "--sort-bytes"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "vellumtrim-batch: Cannot create a temporary file in " +
                          folder.Path("absent") + ": No such file or directory.\n");
  EXPECT_FALSE(Exists(folder.Path("new.txt")));
}

// The files of --in-place, edited at once, share the other list, read once, beyond memory too:
// each comes out as a run of its own gives it.
TEST(BatchCommandTest, FilesEditedInPlaceShareTheOtherList) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("list.txt"), ListBeyondAMebibyte());
  const std::string tmp = folder.Path("tmp");
  std::filesystem::create_directory(tmp);
  const std::string lines = LinesBeyondAMebibyte();
  // The list is at least 2 MiB: under "1G" it fits into memory, under "1M" it goes to temporary
  // files. The files are written anew in each round because the round before has edited them.
  for (const std::string memory : {"1G", "1M"}) {
    std::vector<std::string> arguments{
        "--in-place", "--jobs", "2", "--memory", memory, "--subtract", folder.Path("list.txt"),
        "--"};
    std::vector<std::string> expected;
    for (int f = 0; f < 3; ++f) {
      const std::string file = folder.Path("f" + std::to_string(f) + ".txt");
      // Each file starts 1000 bytes further into the text than the one before, so results mixed up
      // between the two jobs would show.
      WriteBytes(file, lines.substr(static_cast<std::size_t>(f) * 1000));
      // The expected bytes have to be taken now, while the file is still unedited.
      expected.push_back(
          RunBatch(folder, {file, "-o", "-", "--subtract", folder.Path("list.txt")}).out);
      arguments.push_back(file);
    }
    const TRun run = RunBatchWithTemporaryFolder(folder, tmp, arguments);
    EXPECT_EQ(run.status, 0) << memory << run.err;
    for (int f = 0; f < 3; ++f) {
      EXPECT_TRUE(ReadBytes(folder.Path("f" + std::to_string(f) + ".txt")) == expected[f])
          << memory << " " << f;
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << memory;
  }
}

TEST(BatchCommandTest, AnswersHelpAndVersion) {
  TTemporaryFolder folder;
  TRun run = RunBatch(folder, {"--help"});
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, so the usage line has to come first.
  EXPECT_EQ(run.out.rfind("Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n", 0), 0u);
  EXPECT_NE(run.out.find("--semicolon-before-from-25 MARKER"), std::string::npos);
  EXPECT_NE(run.out.find("--bytes"), std::string::npos);
  EXPECT_NE(run.out.find("--encoding auto"), std::string::npos);
  EXPECT_NE(run.out.find("--line-breaks as-input"), std::string::npos);
  EXPECT_NE(run.out.find("INPUT \"-\" reads standard input"), std::string::npos);
  run = RunBatch(folder, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("vellumtrim-batch ", 0), 0u);
}

// The paragraph of --ignore-case names every operation that takes it and none that refuses it,
// in lines as wide as the others.
TEST(BatchCommandTest, HelpNamesTheOperationsThatIgnoreCase) {
  TTemporaryFolder folder;
  const std::string out = RunBatch(folder, {"--help"}).out;
  // The line break and the two spaces before the name find the option's own entry rather than a
  // mention of it in running text.
  const std::size_t from = out.find("\n  --ignore-case ");
  ASSERT_NE(from, std::string::npos);
  // from + 1 skips the line break before the entry, and the length reaches through the break that
  // ends its last line, which the width check below needs to see that line. If no other option
  // followed, the count would run past the text and substr would stop at its end.
  const std::string paragraph = out.substr(from + 1, out.find("\n  --", from + 1) - from);
  std::vector<std::string> named;
  std::size_t lineStart = 0;
  // `at` goes one past the last character so that the last word is closed too. Commas and
  // semicolons are taken off the end of a word, so "--keep," counts as "--keep".
  for (std::size_t at = 0; at <= paragraph.size(); ++at) {
    if (at < paragraph.size() && paragraph[at] != ' ' && paragraph[at] != '\n') continue;
    std::string word = paragraph.substr(lineStart, at - lineStart);
    lineStart = at + 1;
    while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.pop_back();
    if (word.starts_with("--")) named.push_back(word);
  }
  for (const vellumtrim::TOperation& operation : vellumtrim::Operations()) {
    // The count has to be exactly 1, so an operation that may ignore case and is named twice fails
    // like one left out. An operation added to the catalogue with mayIgnoreCase set fails here
    // until the help names it.
    const bool isNamed = std::count(named.begin(), named.end(), operation.option) == 1;
    EXPECT_EQ(isNamed, operation.mayIgnoreCase) << operation.option;
  }
  std::size_t lineFrom = 0;
  for (std::size_t end = paragraph.find('\n'); end != std::string::npos;
       lineFrom = end + 1, end = paragraph.find('\n', lineFrom)) {
    // The width is counted in bytes, which equals characters as long as the paragraph is plain
    // ASCII.
    EXPECT_LE(end - lineFrom, 88u) << paragraph.substr(lineFrom, end - lineFrom);
  }
}

}  // namespace
