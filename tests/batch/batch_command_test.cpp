#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

extern char** environ;

namespace {

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the batch command with the arguments given, standard output and error into files.
TRun RunBatch(const TTemporaryFolder& folder, const std::vector<std::string>& arguments) {
  const std::string outPath = folder.Path("stdout");
  const std::string errPath = folder.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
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
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  return run;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(BatchCommandTest, RunsTheOperationsInTheOrderGiven) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "From: a\r\nx\nFrom: bb\rFrom: c\n\rFrom: d");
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
  EXPECT_EQ(run.out, "a;\r\n;\r\n") << "without the marker, the first byte became \";\"";
  EXPECT_FALSE(Exists(folder.Path("-")));
}

TEST(BatchCommandTest, ConvertsTheTextsToWindows1251OnRequest) {
  TTemporaryFolder folder;
  // "10 шт" and "шт." in Windows-1251, and "шт" in UTF-8.
  WriteBytes(folder.Path("in.txt"), "10 \xF8\xF2\r\nnone\r\n\xF8\xF2.\r\n");
  const std::string piecesUtf8 = "\xD1\x88\xD1\x82";
  TRun run = RunBatch(folder, {folder.Path("in.txt"), "-o", "-", "--keep", piecesUtf8});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "") << "UTF-8 bytes are not in a Windows-1251 file";
  run = RunBatch(folder, {folder.Path("in.txt"), "-o", "-", "--keep", piecesUtf8, "--prepend",
                          piecesUtf8, "--encoding", "windows-1251"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\xF8\xF2\x31\x30 \xF8\xF2\r\n\xF8\xF2\xF8\xF2.\r\n");
}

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
  for (const std::string output : {"new.txt", "old.txt"}) {
    std::vector<std::string> arguments{folder.Path("in.txt"), "-o", folder.Path(output)};
    arguments.insert(arguments.end(), GetParam().operations.begin(), GetParam().operations.end());
    const TRun run = RunBatch(folder, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vellumtrim-batch: " + GetParam().message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(Exists(folder.Path("new.txt")));
  EXPECT_EQ(ReadBytes(folder.Path("old.txt")), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailureTest,
    testing::Values(TFailureCase{"bad_count",
                                 {"--prepend", "x", "--delete-last", "2a"},
                                 "'2a' is not a valid integer value."},
                    TFailureCase{"bad_step_after_a_deletion",
                                 {"--delete-every", "", "1"},
                                 "'' is not a valid integer value."},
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
                    TFailureCase{"utf8_text_in_message",
                                 {"--delete-first", "\xD0\xB4\xD0\xB2\xD0\xB0"},
                                 "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."},
                    TFailureCase{"converted_text_in_message",
                                 {"--encoding", "windows-1251", "--delete-first",
                                  "\xD0\xB4\xD0\xB2\xD0\xB0"},
                                 "'\xD0\xB4\xD0\xB2\xD0\xB0' is not a valid integer value."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchCommandTest, ReportsFileErrorsWithTheName) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), "a\r\n");
  TRun run = RunBatch(folder, {folder.Path("missing.txt"), "-o", folder.Path("out.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: Cannot open file " + folder.Path("missing.txt") + ".\n");
  run = RunBatch(folder, {folder.Path("in.txt"), "-o", folder.Path("no/out.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: Cannot create file " + folder.Path("no/out.txt") + ".\n");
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

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUsageTest,
    testing::Values(TUsageCase{"nothing", {}}, TUsageCase{"no_output", {"IN", "--keep", "a"}},
                    TUsageCase{"no_input", {"-o", "OUT"}},
                    TUsageCase{"two_inputs", {"IN", "IN", "-o", "OUT"}},
                    TUsageCase{"unknown_option", {"IN", "-o", "OUT", "--delete-all"}},
                    TUsageCase{"missing_argument", {"IN", "-o", "OUT", "--delete-at", "1"}},
                    TUsageCase{"output_twice", {"IN", "-o", "OUT", "-o", "OUT"}},
                    TUsageCase{"unknown_encoding", {"IN", "-o", "OUT", "--encoding", "koi8-r"}},
                    TUsageCase{"text_outside_windows_1251",
                               {"IN", "-o", "OUT", "--encoding", "windows-1251", "--keep",
                                "\xE2\x82\xAC\xF0\x9F\x98\x80"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchCommandTest, AnswersHelpAndVersion) {
  TTemporaryFolder folder;
  TRun run = RunBatch(folder, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: vellumtrim-batch INPUT -o OUTPUT [OPERATION ...]\n", 0), 0u);
  EXPECT_NE(run.out.find("--semicolon-before-from-25 MARKER"), std::string::npos);
  run = RunBatch(folder, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("vellumtrim-batch ", 0), 0u);
}

}  // namespace
