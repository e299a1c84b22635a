#include "app/window_command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

extern char** environ;

using namespace vellumtrim;

namespace {

using TRequest = TWindowCommandLine::TRequest;

struct TParseCase {
  const char* name;
  std::vector<std::string> arguments;
  TRequest request;
  std::string file;
};

class ParseTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, FindsTheRequestAndTheFile) {
  std::vector<const char*> argv{"vellumtrim"};
  for (const std::string& argument : GetParam().arguments) argv.push_back(argument.c_str());
  const TWindowCommandLine commandLine =
      ParseWindowCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(commandLine.request, GetParam().request);
  EXPECT_EQ(commandLine.file, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseTest,
    testing::Values(
        TParseCase{"none", {}, TRequest::kWindow, ""},
        TParseCase{"file", {"price.txt"}, TRequest::kWindow, "price.txt"},
        TParseCase{"only_the_first_file", {"a.txt", "b.txt"}, TRequest::kWindow, "a.txt"},
        TParseCase{"empty_first_argument", {"", "b.txt"}, TRequest::kWindow, ""},
        TParseCase{"file_bytes_as_given",
                   {"\xEF\xF0\xE0\xE9\xF1 \xFF.txt"},
                   TRequest::kWindow,
                   "\xEF\xF0\xE0\xE9\xF1 \xFF.txt"},
        TParseCase{"dash_is_a_file", {"-"}, TRequest::kWindow, "-"},
        TParseCase{"help", {"--help"}, TRequest::kHelp, ""},
        TParseCase{"help_after_the_file", {"a.txt", "--help"}, TRequest::kHelp, "a.txt"},
        TParseCase{"version", {"--version"}, TRequest::kVersion, ""},
        TParseCase{"help_before_version", {"--version", "--help"}, TRequest::kHelp, ""},
        TParseCase{"double_dash_ends_options", {"--", "--help"}, TRequest::kWindow, "--help"},
        TParseCase{
            "double_dash_then_dash_word", {"--", "-x", "--version"}, TRequest::kWindow, "-x"},
        TParseCase{
            "unknown_options_ignored", {"-x", "--fast", "a.txt"}, TRequest::kWindow, "a.txt"}),
    [](const testing::TestParamInfo<TParseCase>& info) { return std::string(info.param.name); });

struct TDisplayCase {
  const char* name;
  std::map<std::string, std::string> environment;
  bool hasDisplay;
};

class DisplayTest : public testing::TestWithParam<TDisplayCase> {};

TEST_P(DisplayTest, TakesANonEmptyVariableForADisplay) {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const auto& environment = GetParam().environment;
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(HasDisplay(variable), GetParam().hasDisplay);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, DisplayTest,
    testing::Values(TDisplayCase{"none", {{"HOME", "/root"}}, false},
                    TDisplayCase{
                        "all_empty",
                        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
                        false},
                    TDisplayCase{"x11", {{"DISPLAY", ":0"}}, true},
                    TDisplayCase{"wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                    TDisplayCase{"platform_chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, true}),
    [](const testing::TestParamInfo<TDisplayCase>& info) { return std::string(info.param.name); });

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

bool NamesADisplay(const char* entry) {
  for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// Runs the built window program with the arguments given, in this environment without the
// variables that name a display, plus `added`.
TRun RunWindowProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& added = {}) {
  TTemporaryFolder folder;
  const std::string outPath = folder.Path("stdout");
  const std::string errPath = folder.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::string program = VELLUMTRIM_WINDOW_PROGRAM;
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> extra = added;
  extra.push_back("XDG_CONFIG_HOME=" + folder.Root());  // a window would leave its settings here
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!NamesADisplay(*entry) && std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0) {
      envp.push_back(*entry);
    }
  }
  for (std::string& entry : extra) envp.push_back(entry.data());
  envp.push_back(nullptr);

  TRun run;
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadBytes(outPath);
  run.err = ReadBytes(errPath);
  return run;
}

struct TProgramCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  int status;
  std::string out;
  std::string err;
};

class WindowProgramTest : public testing::TestWithParam<TProgramCase> {};

TEST_P(WindowProgramTest, AnswersBeforeAnyWindow) {
  const TRun run = RunWindowProgram(GetParam().arguments, GetParam().environment);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowProgramTest,
    testing::Values(
        TProgramCase{"help_without_a_display", {"--help"}, {}, 0, WindowUsageText(), ""},
        TProgramCase{"version_without_a_display", {"--version"}, {}, 0, "vellumtrim 3.1\n", ""},
        TProgramCase{"version_with_a_display",
                     {"missing.txt", "--version"},
                     {"QT_QPA_PLATFORM=offscreen"},
                     0,
                     "vellumtrim 3.1\n",
                     ""},
        TProgramCase{"no_display", {}, {}, 1, "", NoDisplayText()},
        TProgramCase{"no_display_for_a_file", {"--", "--help"}, {}, 1, "", NoDisplayText()},
        TProgramCase{
            "empty_display", {}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 1, "", NoDisplayText()}),
    [](const testing::TestParamInfo<TProgramCase>& info) { return std::string(info.param.name); });

TEST(WindowUsageTest, NamesTheOptionalFileTheOptionsAndTheKeys) {
  const std::string usage = WindowUsageText();
  for (const char* part :
       {"Usage: vellumtrim [FILE]", "--help", "--version", "Ctrl+O", "Ctrl+S", "Ctrl+Z",
        "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+Q", "Ctrl+Shift+C", "\"--\""}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(NoDisplayText(),
            "vellumtrim: no display to show the window on; vellumtrim-batch edits files without "
            "one\n");
}

}  // namespace
