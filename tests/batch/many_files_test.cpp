// vellumtrim-batch --in-place over many files: each file its own unit, failures reported in
// the files' order with nothing of them changed, usage checked before any file is touched,
// and the progress line on a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/temporary_folder.h"

extern char** environ;

namespace {

struct TRun {
  int status = -1;
  std::string err;
};

std::vector<char*> Argv(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs the batch command with nothing on standard input and output, standard error into a
// file.
TRun RunBatch(const TTemporaryFolder& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), VELLUMTRIM_BATCH_PROGRAM);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string errPath = folder.Path("stderr");
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv = Argv(arguments);
  TRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadBytes(errPath);
  return run;
}

// Texts of a few kinds that the files cycle through: CR LF and lone LF, lines with and
// without the marker, an empty file, a last line without its break, Windows-1251 bytes.
const std::vector<std::string>& Kinds() {
  static const std::vector<std::string> kinds = {
      "From: a\r\nb\r\nFrom: c\r\n",
      "",
      "x\ny\nFrom: z",
      "\xD2\xEE\xE2\xE0\xF0 From: 5 \xF8\xF2\r\nnone\r\n",
      "From:\r\n\r\n\r\nFrom: last\n",
      std::string(5000, 'q') + "From: long\n",
      "only\r\n",
  };
  return kinds;
}

const std::vector<std::string> kOperations = {"--keep", "From:",    "--delete-first",
                                              "2",      "--append", ";"};

std::string Name(std::size_t i) {
  std::string number = std::to_string(i);
  return "f" + std::string(4 - number.size(), '0') + number + ".txt";
}

// The files of a run: what each held before, and what a single run made of each kind.
class ManyFilesTest : public testing::TestWithParam<int> {
 protected:
  static constexpr std::size_t kFiles = 1000;
  static constexpr std::size_t kUnreadable = 17;  // a folder where a file is due
  static constexpr std::size_t kZeroByte = 500;   // a text cut by a 0 byte
  static constexpr std::size_t kMissing = 998;    // a name that names nothing
  static constexpr const char* kCutText = "ab\ncd\0ef\n";

  void SetUp() override {
    for (std::size_t k = 0; k < Kinds().size(); ++k) {
      const std::string in = single.Path("in" + std::to_string(k));
      WriteBytes(in, Kinds()[k]);
      std::vector<std::string> arguments = {in, "-o", single.Path("out" + std::to_string(k))};
      arguments.insert(arguments.end(), kOperations.begin(), kOperations.end());
      ASSERT_EQ(RunBatch(single, arguments).status, 0);
      expected.push_back(ReadBytes(single.Path("out" + std::to_string(k))));
    }
    for (std::size_t i = 0; i < kFiles; ++i) {
      if (i == kUnreadable) {
        std::filesystem::create_directory(folder.Path(Name(i)));
      } else if (i == kZeroByte) {
        WriteBytes(folder.Path(Name(i)), std::string(kCutText, 9));
      } else if (i != kMissing) {
        WriteBytes(folder.Path(Name(i)), Kinds()[i % Kinds().size()]);
      }
    }
  }

  TTemporaryFolder single;
  TTemporaryFolder folder;
  std::vector<std::string> expected;  // per kind
};

TEST_P(ManyFilesTest, EditsEveryFileAndReportsTheFailuresInOrder) {
  std::vector<std::string> arguments = {"--in-place", "--jobs", std::to_string(GetParam())};
  arguments.insert(arguments.end(), kOperations.begin(), kOperations.end());
  arguments.push_back("--");
  for (std::size_t i = 0; i < kFiles; ++i) arguments.push_back(folder.Path(Name(i)));
  const TRun run = RunBatch(folder, arguments);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: " + folder.Path(Name(kUnreadable)) +
                         ": not a regular file.\n"
                         "vellumtrim-batch: " +
                         folder.Path(Name(kZeroByte)) +
                         ": the text ends at a 0 byte at offset 5: the 3 bytes after it would be "
                         "lost (--stop-at-0 writes the lines before it)\n"
                         "vellumtrim-batch: Cannot open file " +
                         folder.Path(Name(kMissing)) + ": No such file or directory.\n");
  EXPECT_EQ(ReadBytes(folder.Path(Name(kZeroByte))), std::string(kCutText, 9));
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (i == kUnreadable || i == kZeroByte || i == kMissing) continue;
    ASSERT_EQ(ReadBytes(folder.Path(Name(i))), expected[i % Kinds().size()]) << Name(i);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path(Name(kUnreadable))));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path(Name(kUnreadable))));
  EXPECT_FALSE(std::filesystem::exists(folder.Path(Name(kMissing))));
  // Nothing but the files and the run's standard error is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
    ++entries;
  }
  EXPECT_EQ(entries, kFiles - 1 + 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ManyFilesTest, testing::Values(1, 4),
                         [](const auto& info) { return "jobs_" + std::to_string(info.param); });

TEST(ManyFilesRunTest, AllGoneWellIsStatusZero) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("a"), "1\n2\n");
  WriteBytes(folder.Path("b"), "3\r\n");
  const TRun run =
      RunBatch(folder, {folder.Path("a"), "--prepend", "#", "--in-place", folder.Path("b")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(folder.Path("a")), "#1\r\n#2\r\n");
  EXPECT_EQ(ReadBytes(folder.Path("b")), "#3\r\n");
}

// A file whose new text cannot be written (here: past the file size limit the command is
// started with) is reported and keeps its old text; the files beside it are edited.
TEST(ManyFilesRunTest, AFileThatCannotBeWrittenIsLeftAsItWas) {
  TTemporaryFolder folder;
  const std::string big = std::string(6000, 'b') + "\n";
  WriteBytes(folder.Path("a"), "1\n");
  WriteBytes(folder.Path("big"), big);
  WriteBytes(folder.Path("c"), "3\n");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const rlimit limit{4096, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  const TRun run = RunBatch(folder, {"--in-place", "--jobs", "3", "--append", ";", "--",
                                     folder.Path("a"), folder.Path("big"), folder.Path("c")});
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("vellumtrim-batch: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(folder.Path("big")), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(ReadBytes(folder.Path("big")), big);
  EXPECT_EQ(ReadBytes(folder.Path("a")), "1;\r\n");
  EXPECT_EQ(ReadBytes(folder.Path("c")), "3;\r\n");
}

// Names that reach one file, each with the folder it is in: the file's first name and the
// names after it, some of them other files.
struct TNamesCase {
  const char* name;
  const char* text;  // of the file that the names reach
  std::vector<std::string> operations;
  // Makes the names in the folder; returns them in the order given, with how many of them
  // reach the file.
  std::function<std::vector<std::string>(const TTemporaryFolder&, std::size_t& ofTheFile)> make;
};

const std::vector<std::string> kAppendX = {"--append", "X"};

// Eight more names of f.txt, each made by `link` from the one before, between other files'
// names (for --append X).
using TLink = void (*)(const std::filesystem::path& before, const std::filesystem::path& name);

std::vector<std::string> NineNames(const TTemporaryFolder& folder, std::size_t& ofTheFile,
                                   TLink link) {
  std::vector<std::string> names = {folder.Path("f.txt")};
  std::string before = names.front();
  for (int i = 1; i <= 8; ++i) {
    const std::string name = folder.Path("n" + std::to_string(i) + ".txt");
    link(before, name);
    names.push_back(name);
    before = name;
    if (i % 3 == 0) {
      names.push_back(folder.Path("other" + std::to_string(i) + ".txt"));
      WriteBytes(names.back(), "other\n");
    }
  }
  ofTheFile = 9;
  return names;
}

class NamesOfOneFileTest : public testing::TestWithParam<std::tuple<TNamesCase, int>> {};

// However many threads edit at once, the file gets every edit, one after another in the order
// of its names, as one thread gives it; the other files theirs, once; nothing is left beside.
TEST_P(NamesOfOneFileTest, AreEditedOneAfterAnother) {
  const auto& [names, jobs] = GetParam();
  TTemporaryFolder single;
  const std::string once = single.Path("once");
  WriteBytes(once, names.text);
  std::size_t ofTheFile = 0;
  TTemporaryFolder folder;
  WriteBytes(folder.Path("f.txt"), names.text);
  const std::vector<std::string> files = names.make(folder, ofTheFile);
  for (std::size_t k = 0; k < ofTheFile; ++k) {
    std::vector<std::string> arguments = {once, "-o", once};
    arguments.insert(arguments.end(), names.operations.begin(), names.operations.end());
    ASSERT_EQ(RunBatch(single, arguments).status, 0);
  }
  std::vector<std::string> arguments = {"--in-place", "--jobs", std::to_string(jobs)};
  arguments.insert(arguments.end(), names.operations.begin(), names.operations.end());
  arguments.push_back("--");
  arguments.insert(arguments.end(), files.begin(), files.end());
  const TRun run = RunBatch(folder, arguments);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(folder.Path("f.txt")), ReadBytes(once));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("other")) {
      EXPECT_EQ(ReadBytes(entry.path()), "otherX\r\n") << name;
    }
    ++entries;
  }
  std::set<std::string> named;
  for (const std::string& file : files) named.insert(std::filesystem::path(file).filename());
  EXPECT_EQ(entries, named.size() + 1);  // and the run's standard error
}

INSTANTIATE_TEST_SUITE_P(
    Links, NamesOfOneFileTest,
    testing::Combine(
        testing::Values(
            TNamesCase{"symbolic_links", "line\n", kAppendX,
                       [](const TTemporaryFolder& folder, std::size_t& ofTheFile) {
                         return NineNames(
                             folder, ofTheFile, [](const auto& before, const auto& name) {
                               std::filesystem::create_symlink(before.filename(), name);
                             });
                       }},
            TNamesCase{"hard_links", "line\n", kAppendX,
                       [](const TTemporaryFolder& folder, std::size_t& ofTheFile) {
                         return NineNames(folder, ofTheFile,
                                          [](const auto& before, const auto& name) {
                                            std::filesystem::create_hard_link(before, name);
                                          });
                       }},
            TNamesCase{
                "the_same_name_twice", "line\n", kAppendX,
                [](const TTemporaryFolder& folder, std::size_t& ofTheFile) {
                  ofTheFile = 2;
                  return std::vector<std::string>{folder.Path("f.txt"), folder.Path("f.txt")};
                }},
            TNamesCase{
                "spelled_two_ways", "line\n", kAppendX,
                [](const TTemporaryFolder& folder, std::size_t& ofTheFile) {
                  ofTheFile = 2;
                  return std::vector<std::string>{folder.Path("./f.txt"), folder.Path("f.txt")};
                }},
            // The second edit keeps what the first left of the lines: not an empty file.
            TNamesCase{
                "a_link_kept_and_cut",
                "From: From: a\r\nFrom: b\r\nc\r\n",
                {"--keep", "From:", "--delete-first", "6"},
                [](const TTemporaryFolder& folder, std::size_t& ofTheFile) {
                  std::filesystem::create_symlink("f.txt", folder.Path("link.txt"));
                  ofTheFile = 2;
                  return std::vector<std::string>{folder.Path("f.txt"), folder.Path("link.txt")};
                }}),
        testing::Values(1, 4, 8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_jobs_" +
             std::to_string(std::get<1>(info.param));
    });

// A FIFO, a folder or a device has no text to write back: each fails on its line, in the
// files' order, and is left as it was; the regular files beside them are edited.
TEST(ManyFilesRunTest, WhatIsNoRegularFileFails) {
  TTemporaryFolder folder;
  const std::string fifo = folder.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(folder.Path("folder"));
  std::filesystem::create_symlink("/dev/null", folder.Path("device"));
  WriteBytes(folder.Path("a"), "1\n");
  WriteBytes(folder.Path("b"), "2\n");
  const TRun run =
      RunBatch(folder, {"--in-place", "--jobs", "2", "--append", ";", "--", fifo, folder.Path("a"),
                        folder.Path("folder"), folder.Path("device"), folder.Path("b")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: " + fifo + ": not a regular file.\n" +
                         "vellumtrim-batch: " + folder.Path("folder") +
                         ": not a regular file.\n"
                         "vellumtrim-batch: " +
                         folder.Path("device") + ": not a regular file.\n");
  EXPECT_EQ(ReadBytes(folder.Path("a")), "1;\r\n");
  EXPECT_EQ(ReadBytes(folder.Path("b")), "2;\r\n");
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("folder")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("device")));
}

// An empty number is left to each file's run, as a single run takes it: most operations
// change nothing for it, --delete-every's step fails on a file of two lines.
struct TEmptyNumberCase {
  const char* name;
  std::vector<std::string> operations;
  int status;
};

class EmptyNumberTest : public testing::TestWithParam<TEmptyNumberCase> {};

TEST_P(EmptyNumberTest, IsTakenAsInASingleRun) {
  TTemporaryFolder folder;
  const std::string text = "abc\r\ndef\r\nghi\r\n";
  WriteBytes(folder.Path("in.txt"), text);
  WriteBytes(folder.Path("file.txt"), text);
  std::vector<std::string> single = {folder.Path("in.txt"), "-o", folder.Path("out.txt")};
  single.insert(single.end(), GetParam().operations.begin(), GetParam().operations.end());
  ASSERT_EQ(RunBatch(folder, single).status, GetParam().status);
  std::vector<std::string> inPlace = {"--in-place"};
  inPlace.insert(inPlace.end(), GetParam().operations.begin(), GetParam().operations.end());
  inPlace.insert(inPlace.end(), {"--", folder.Path("file.txt")});
  const TRun run = RunBatch(folder, inPlace);

  EXPECT_EQ(run.status, GetParam().status);
  if (GetParam().status == 0) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(folder.Path("file.txt")), ReadBytes(folder.Path("out.txt")));
  } else {
    EXPECT_EQ(run.err, "vellumtrim-batch: " + folder.Path("file.txt") +
                           ": '' is not a valid integer value.\n");
    EXPECT_EQ(ReadBytes(folder.Path("file.txt")), text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyNumberTest,
    testing::Values(TEmptyNumberCase{"count_changes_nothing", {"--delete-first", ""}, 0},
                    TEmptyNumberCase{"position_changes_nothing", {"--delete-at", "1", ""}, 0},
                    TEmptyNumberCase{"start_counts_as_one", {"--delete-every", "2", ""}, 0},
                    TEmptyNumberCase{"step_fails", {"--delete-every", "", "1"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong command changes no file, whatever comes wrong, and says why with status 2.
struct TUsageCase {
  const char* name;
  std::vector<std::string> arguments;  // FILE is put where "FILE" stands
  const char* problem;
};

class ManyFilesUsageTest : public testing::TestWithParam<TUsageCase> {};

TEST_P(ManyFilesUsageTest, ChangesNoFile) {
  TTemporaryFolder folder;
  const std::string file = folder.Path("file.txt");
  WriteBytes(file, "From: a\nb\n");
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    if (argument == "FILE") argument = file;
  }
  const TRun run = RunBatch(folder, arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().problem), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(file), "From: a\nb\n");
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, ManyFilesUsageTest,
    testing::Values(
        TUsageCase{"output", {"--in-place", "--keep", "x", "-o", "out", "--", "FILE"}, "-o cannot"},
        TUsageCase{"standard_input", {"--in-place", "--", "FILE", "-"}, "standard input"},
        TUsageCase{"no_file", {"--in-place", "--keep", "x"}, "needs a FILE"},
        TUsageCase{"count_no_number",
                   {"--in-place", "--keep", "From:", "--delete-first", "2x", "--", "FILE"},
                   "'2x' is not a valid integer value"},
        TUsageCase{"pattern_does_not_compile",
                   {"--in-place", "--keep-matching", "(", "--", "FILE"},
                   "missing closing parenthesis"},
        TUsageCase{"unknown_option",
                   {"--in-place", "--keep", "x", "--frob", "--", "FILE"},
                   "unknown option"},
        TUsageCase{"jobs_zero", {"--in-place", "--jobs", "0", "--", "FILE"}, "--jobs takes"},
        TUsageCase{"jobs_no_number", {"--in-place", "--jobs", "two", "FILE"}, "--jobs takes"},
        TUsageCase{"jobs_alone", {"FILE", "-o", "FILE", "--jobs", "2"}, "--jobs is for"},
        TUsageCase{"two_inputs", {"FILE", "FILE", "-o", "FILE"}, "unexpected argument"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run with standard error on a pseudo-terminal: everything it writes there, until it ends.
struct TTerminalRun {
  int status = -1;
  std::string terminal;
};

// Runs the batch command with standard error on a pseudo-terminal and standard input from a
// pipe that `input` is written into. The pipe is closed, so that the run can end, once
// `closeWhen` holds for what the terminal has shown, or when the terminal has shown nothing
// more for `quietMs` (-1: however long that takes).
TTerminalRun RunOnTerminal(std::vector<std::string> arguments, const std::string& input,
                           const std::function<bool(const std::string& shown)>& closeWhen,
                           int quietMs = -1) {
  arguments.insert(arguments.begin(), VELLUMTRIM_BATCH_PROGRAM);
  std::vector<char*> argv = Argv(arguments);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(pipeFds[0], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(pipeFds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[0]);
  signal(SIGPIPE, SIG_IGN);
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = write(pipeFds[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  TTerminalRun run;
  bool open = true;
  const auto closeInput = [&] {
    if (open) close(pipeFds[1]);
    open = false;
  };
  if (closeWhen(run.terminal)) closeInput();
  char block[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    const int polled = poll(&ready, 1, open ? quietMs : -1);
    if (polled == 0) {
      closeInput();
      continue;
    }
    if (polled < 0) break;
    const ssize_t n = read(terminal, block, sizeof block);
    if (n <= 0) break;  // EIO once the command has ended
    run.terminal.append(block, static_cast<std::size_t>(n));
    if (closeWhen(run.terminal)) closeInput();
  }
  closeInput();
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Lines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += "line " + std::to_string(i) + "\n";
  return lines;
}

// A run that goes on for more than a second (its input does not end until the line has
// shown) draws its line, with the bytes read and the rate, and wipes it at the end.
TEST(ProgressLineTest, ShowsOnATerminalOnceARunTakesLong) {
  const TTerminalRun run =
      RunOnTerminal({"-", "-o", "-", "--prepend", "#"}, Lines(10000),
                    [](const std::string& shown) { return shown.find("/s") != std::string::npos; });
  EXPECT_EQ(run.status, 0);
  // The 98,890 bytes of the input, read by the time the line first shows: a pipe has no
  // offset, so the count is what the process has read, a few bytes more.
  EXPECT_NE(run.terminal.find("\r96."), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find(" KiB/s\033[K"), std::string::npos) << run.terminal;
  EXPECT_TRUE(run.terminal.ends_with("\r\033[K")) << run.terminal;
}

// Forced, the line shows at once; a failure's message is written on a line of its own, the
// progress line wiped first.
TEST(ProgressLineTest, CountsFilesWithInPlace) {
  TTemporaryFolder folder;
  std::vector<std::string> arguments = {"--in-place", "--progress", "--append", ";", "--"};
  for (int i = 0; i < 20; ++i) {
    WriteBytes(folder.Path(std::to_string(i)), "line\n");
    arguments.push_back(folder.Path(std::to_string(i)));
  }
  arguments.push_back(folder.Path("missing"));
  const TTerminalRun run = RunOnTerminal(arguments, "", [](const std::string&) { return true; });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.terminal.find(" of 100 B ("), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find(" of 21 files"), std::string::npos) << run.terminal;
  const std::string message = "vellumtrim-batch: Cannot open file " + folder.Path("missing") +
                              ": No such file or directory.\r\n";
  EXPECT_NE(run.terminal.find("\r\033[K" + message), std::string::npos) << run.terminal;
  EXPECT_TRUE(run.terminal.ends_with("\r\033[K") || run.terminal.ends_with(message))
      << run.terminal;
  EXPECT_EQ(ReadBytes(folder.Path("7")), "line;\r\n");
}

// Hidden, nothing shows in twice the time after which the line would.
TEST(ProgressLineTest, NoProgressHidesIt) {
  const TTerminalRun run = RunOnTerminal(
      {"--no-progress", "-", "-o", "-", "--prepend", "#"}, Lines(100),
      [](const std::string&) { return false; }, 2000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.terminal, "");
}

TEST(ProgressLineTest, SilentWhenStandardErrorIsNoTerminal) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("a"), std::string(1 << 20, 'a') + "\n");
  const TRun run = RunBatch(folder, {"--in-place", "--prepend", "#", folder.Path("a")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
