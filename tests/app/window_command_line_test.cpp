/*
 * Checks how the window program reads its command line and decides, before a window opens, whether
 * there is a display to show it on. Parsing and the display questions are called in-process with
 * tables of arguments and variables; the built program is also spawned with a controlled
 * environment and judged by its exit status and captured output. The display probes meet real
 * sockets: a small class plays a Wayland compositor or an X server, on display numbers picked so
 * that a server already running on the machine does not interfere.
 */
#include "app/window_command_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/display_connection.h"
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

// argv[0] is a made-up program name that the parser has to skip. The other pointers refer to the
// strings of the test parameter, which outlive the call.
TEST_P(ParseTest, FindsTheRequestAndTheFile) {
  std::vector<const char*> argv{"vellumtrim"};
  for (const std::string& argument : GetParam().arguments) argv.push_back(argument.c_str());
  const TWindowCommandLine commandLine =
      ParseWindowCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(commandLine.request, GetParam().request);
  EXPECT_EQ(commandLine.file, GetParam().file);
}

// The first argument decides: {"a.txt", "--help"} opens a.txt, {"--help", "a.txt"} prints the
// help. "--" hands the next argument over as a file whatever it looks like, so {"--", "--help"}
// gives the file "--help". A word that is not exactly an option, such as "--help=1" or "-help", is
// a file name.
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
        TParseCase{"help_after_the_file", {"a.txt", "--help"}, TRequest::kWindow, "a.txt"},
        TParseCase{"version", {"--version"}, TRequest::kVersion, ""},
        TParseCase{"version_before_help", {"--version", "--help"}, TRequest::kVersion, ""},
        TParseCase{"help_before_a_file", {"--help", "a.txt"}, TRequest::kHelp, ""},
        TParseCase{"double_dash_ends_options", {"--", "--help"}, TRequest::kWindow, "--help"},
        TParseCase{
            "double_dash_then_dash_word", {"--", "-x", "--version"}, TRequest::kWindow, "-x"},
        TParseCase{"double_dash_alone", {"--"}, TRequest::kWindow, ""},
        TParseCase{"dashed_file_name", {"-notes.txt"}, TRequest::kWindow, "-notes.txt"},
        TParseCase{"unknown_option_is_the_file", {"--x", "real.txt"}, TRequest::kWindow, "--x"},
        TParseCase{"single_dash_help_is_a_file", {"-help"}, TRequest::kWindow, "-help"},
        TParseCase{"help_with_a_value_is_a_file", {"--help=1"}, TRequest::kWindow, "--help=1"},
        TParseCase{"version_after_the_file", {"a.txt", "--version"}, TRequest::kWindow, "a.txt"}),
    [](const testing::TestParamInfo<TParseCase>& info) { return std::string(info.param.name); });

struct TDisplayCase {
  const char* name;
  std::map<std::string, std::string> environment;
  bool hasDisplay;
};

class DisplayTest : public testing::TestWithParam<TDisplayCase> {};

TEST_P(DisplayTest, TakesANonEmptyVariableForADisplay) {
  // nullopt stands for a variable that is not set, an empty string for one set to nothing; the
  // cases "none" and "all_empty" expect no display from either. Passing the lookup in keeps the
  // real environment out of the test.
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

// Each name carries its "=", so the whole variable name has to match: "DISPLAY=:0" is found,
// "DISPLAY_X=1" is not.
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
  // Output goes into files rather than pipes, so the child cannot block on a full pipe while this
  // side sits in waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::string program = VELLUMTRIM_WINDOW_PROGRAM;
  // posix_spawn takes pointers to non-const characters, hence the copies; `copies` must not change
  // once its pointers are in argv.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Every string is added before the first pointer into `extra` is taken, since a push_back may
  // move the strings and leave earlier pointers dangling.
  std::vector<std::string> extra = added;
  extra.push_back("XDG_CONFIG_HOME=" + folder.Root());  // a window would leave its settings here
  std::vector<char*> envp;
  // Both XDG names are 16 characters long with their "=". The inherited XDG_CONFIG_HOME must go so
  // that it does not stand before the one added, and XDG_RUNTIME_DIR so that a name like
  // "wayland-9" is not looked up in the runtime folder of the session that runs the tests.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!NamesADisplay(*entry) && std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0 &&
        std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) {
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
  // A signal is reported as a shell does it: an abort, signal 6, gives 134, so a crash on a
  // missing display cannot pass for the expected exit status 1.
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

// With "--" first, "--help" is a file, so a window is wanted and the missing display is the
// answer. The expected texts are compared whole: one more line on standard error, from Qt for
// instance, fails the case.
INSTANTIATE_TEST_SUITE_P(
    Runs, WindowProgramTest,
    testing::Values(
        TProgramCase{"help_without_a_display", {"--help"}, {}, 0, WindowUsageText(), ""},
        TProgramCase{"version_without_a_display", {"--version"}, {}, 0, "vellumtrim 3.1\n", ""},
        TProgramCase{"version_with_a_display",
                     {"--version", "missing.txt"},
                     {"QT_QPA_PLATFORM=offscreen"},
                     0,
                     "vellumtrim 3.1\n",
                     ""},
        TProgramCase{"no_display", {}, {}, 1, "", NoDisplayText()},
        TProgramCase{"no_display_for_a_file", {"--", "--help"}, {}, 1, "", NoDisplayText()},
        TProgramCase{"empty_display", {}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 1, "", NoDisplayText()},
        TProgramCase{"wayland_socket_missing",
                     {},
                     {"WAYLAND_DISPLAY=wayland-9", "XDG_RUNTIME_DIR=/nonexistent"},
                     1,
                     "",
                     NoDisplayText()},
        TProgramCase{"wayland_without_a_runtime_folder",
                     {},
                     {"WAYLAND_DISPLAY=wayland-9"},
                     1,
                     "",
                     NoDisplayText()},
        TProgramCase{"x_display_not_a_display", {}, {"DISPLAY=nonsense"}, 1, "", NoDisplayText()},
        TProgramCase{"x_platform_without_x",
                     {"--", "missing.txt"},
                     {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-9"},
                     1,
                     "",
                     NoDisplayText()}),
    [](const testing::TestParamInfo<TProgramCase>& info) { return std::string(info.param.name); });

// The first local X display number that no server listens on.
int UnusedXDisplayNumber() {
  // Display N has the socket file /tmp/.X11-unix/XN. If X99 exists and X100 does not, the result
  // is 100; a file left by a dead server merely costs a number.
  int number = 99;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  return number;
}

TEST(WindowProgramDisplayTest, AnXDisplayThatDoesNotAnswerEndsInOneLine) {
  const std::string display = ":" + std::to_string(UnusedXDisplayNumber());
  for (const std::string platform : {"", "QT_QPA_PLATFORM=xcb"}) {
    std::vector<std::string> environment{"DISPLAY=" + display};
    if (!platform.empty()) environment.push_back(platform);
    const TRun run = RunWindowProgram({}, environment);
    EXPECT_EQ(run.status, 1) << display << " " << platform;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, NoDisplayText());
  }
}

// A server that only accepts: enough for the question whether a display answers.
class TListeningSocket final {
 public:
  // The address is zeroed first, which leaves a 0 after the copied path. A failed bind or listen
  // does not throw, so callers have to ask Listening(). Nobody needs to accept: the kernel
  // completes a connection while the listening queue has room.
  explicit TListeningSocket(const std::string& path)
      : m_descriptor(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    m_listening = bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(m_descriptor, 4) == 0;
  }
  // Bound to the loopback address, so other machines cannot connect. A port in use makes bind
  // fail, which ListenOnAnXPort takes as the sign to try the next one.
  explicit TListeningSocket(int port) : m_descriptor(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listening = bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(m_descriptor, 4) == 0;
  }
  ~TListeningSocket() { close(m_descriptor); }
  // A copy would close the same descriptor a second time. As the class cannot be moved either,
  // std::optional has to build it in place with emplace.
  TListeningSocket(const TListeningSocket&) = delete;
  TListeningSocket& operator=(const TListeningSocket&) = delete;
  bool Listening() const { return m_listening; }
  int Descriptor() const { return m_descriptor; }

 private:
  int m_descriptor;
  bool m_listening = false;
};

TEST(DisplayConnectionTest, AWaylandSocketAnswersWhileSomeoneListens) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("wayland-7");
  {
    const TListeningSocket server(path);
    ASSERT_TRUE(server.Listening());
    // An absolute path is used as it is, so the empty runtime folder does not matter; a bare name
    // needs the folder, and without one there is nothing to connect to.
    EXPECT_TRUE(WaylandDisplayAnswers(path, ""));
    EXPECT_TRUE(WaylandDisplayAnswers("wayland-7", folder.Root()));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-7", ""));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-8", folder.Root()));
  }
  // The socket file is left behind, as after a compositor that crashed.
  EXPECT_FALSE(WaylandDisplayAnswers(path, ""));
}

// Listens on the TCP port of the first free X display number from 150 on; returns the number.
int ListenOnAnXPort(std::optional<TListeningSocket>& server) {
  // X display N has TCP port 6000 + N, so the tries run from port 6150 to 6249. emplace closes the
  // previous try before the next. If none can be bound, the result is 250 with a server that does
  // not listen, which is why the callers assert Listening().
  int number = 150;
  for (; number < 250; ++number) {
    server.emplace(6000 + number);
    if (server->Listening()) break;
  }
  return number;
}

// Something on an X display's TCP port that accepts one connection, reads the setup and
// sends `reply` (or nothing), as an X server, a firewall or another program would.
struct TXReplyCase {
  const char* name;
  std::string reply;
  bool answers;
};

class XGreetingTest : public testing::TestWithParam<TXReplyCase> {};

TEST_P(XGreetingTest, AnXServerMustReplyOnItsPort) {
  std::optional<TListeningSocket> server;
  const int number = ListenOnAnXPort(server);
  ASSERT_TRUE(server->Listening());
  std::thread serving([&] {
    const int connection = accept(server->Descriptor(), nullptr, nullptr);
    if (connection < 0) return;
    // An X client without authorization data opens with 12 bytes, which TCP may deliver in pieces;
    // a client that closes earlier ends the loop with a count of 0.
    char setup[12];
    std::size_t got = 0;
    while (got < sizeof setup) {
      const ssize_t count = recv(connection, setup + got, sizeof setup - got, 0);
      if (count <= 0) break;
      got += static_cast<std::size_t>(count);
    }
    if (!GetParam().reply.empty()) {
      (void)!send(connection, GetParam().reply.data(), GetParam().reply.size(), MSG_NOSIGNAL);
    }
    close(connection);
  });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been joined,
  // which ends the whole test program. The ".0" is a screen number and must not disturb the
  // reading of the display number.
  EXPECT_EQ(XDisplayAnswers("127.0.0.1:" + std::to_string(number) + ".0"), GetParam().answers);
  serving.join();
}

// An X server's reply starts with 0, 1 or 2 for refused, success and authenticate, and any of them
// proves a server. "HTTP" starts with none of these, and 3 bytes are fewer than the 8 of the
// reply's fixed part. Lengths are given because the strings hold 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, XGreetingTest,
    testing::Values(
        TXReplyCase{"success", std::string("\x01\x00\x0b\x00\x00\x00\x10\x00", 8), true},
        TXReplyCase{"refused", std::string("\x00\x05\x0b\x00\x00\x00\x02\x00No!!!", 13), true},
        TXReplyCase{"authenticate", std::string("\x02\x00\x00\x00\x00\x00\x01\x00", 8), true},
        TXReplyCase{"closes_at_once", "", false},
        TXReplyCase{"not_x", "HTTP/1.1 400 Bad Request\r\n", false},
        TXReplyCase{"short_reply", std::string("\x01\x00\x0b", 3), false}),
    [](const testing::TestParamInfo<TXReplyCase>& info) { return std::string(info.param.name); });

TEST(DisplayConnectionTest, AClosedXPortDoesNotAnswer) {
  std::optional<TListeningSocket> server;
  const int number = ListenOnAnXPort(server);
  ASSERT_TRUE(server->Listening());
  // Binding the port first proved it free; closing the listener leaves a port where nothing
  // listens.
  server.reset();
  EXPECT_FALSE(XDisplayAnswers("127.0.0.1:" + std::to_string(number)));
}

struct TDisplayNameCase {
  const char* name;
  const char* display;
};

class BadXDisplayNameTest : public testing::TestWithParam<TDisplayNameCase> {};

TEST_P(BadXDisplayNameTest, DoesNotAnswer) { EXPECT_FALSE(XDisplayAnswers(GetParam().display)); }

INSTANTIATE_TEST_SUITE_P(Names, BadXDisplayNameTest,
                         testing::Values(TDisplayNameCase{"empty", ""},
                                         TDisplayNameCase{"no_colon", "localhost"},
                                         TDisplayNameCase{"no_number", "localhost:"},
                                         TDisplayNameCase{"letters", ":x"},
                                         TDisplayNameCase{"huge_number", ":99999999999999"}),
                         [](const testing::TestParamInfo<TDisplayNameCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(DisplayConnectionTest, ThePlatformChoosesWhichDisplayIsNeeded) {
  TTemporaryFolder folder;
  const TListeningSocket wayland(folder.Path("wayland-3"));
  ASSERT_TRUE(wayland.Listening());
  const std::string unusedX = ":" + std::to_string(UnusedXDisplayNumber());
  // The returned function owns a copy of the variables, as the map passed in is gone by the time
  // DisplayAnswers calls it.
  const auto environment = [&](std::map<std::string, std::string> values) {
    values["XDG_RUNTIME_DIR"] = folder.Root();
    return [values](const char* name) -> std::optional<std::string> {
      const auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  };
  EXPECT_TRUE(DisplayAnswers(environment({{"QT_QPA_PLATFORM", "offscreen"}})));
  EXPECT_TRUE(DisplayAnswers(environment({{"WAYLAND_DISPLAY", "wayland-3"}})));
  EXPECT_TRUE(
      DisplayAnswers(environment({{"WAYLAND_DISPLAY", "wayland-3"}, {"DISPLAY", unusedX}})));
  EXPECT_FALSE(DisplayAnswers(environment({{"DISPLAY", unusedX}})));
  // xcb rules Wayland out although its socket answers; in the list "xcb;wayland" one platform that
  // answers is enough. vnc needs no display, and what follows its ":" are parameters.
  EXPECT_FALSE(
      DisplayAnswers(environment({{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-3"}})));
  EXPECT_TRUE(DisplayAnswers(
      environment({{"QT_QPA_PLATFORM", "xcb;wayland"}, {"WAYLAND_DISPLAY", "wayland-3"}})));
  EXPECT_FALSE(DisplayAnswers(
      environment({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-4"}})));
  EXPECT_TRUE(DisplayAnswers(environment({{"QT_QPA_PLATFORM", "vnc:size=800x600"}})));
}

TEST(WindowUsageTest, NamesTheOptionalFileTheOptionsAndTheKeys) {
  const std::string usage = WindowUsageText();
  for (const char* part :
       {"Usage: vellumtrim [FILE]", "--help", "--version", "Ctrl+O", "Ctrl+S", "Ctrl+Z",
        "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+Q", "Ctrl+Shift+C", "Escape", "\"--\""}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // The key lines are made from the window's table of commands, wrapped for a terminal; so
  // are the options' lines, by hand.
  std::size_t begin = 0;
  for (std::size_t end = usage.find('\n'); end != std::string::npos;
       begin = end + 1, end = usage.find('\n', begin)) {
    const std::string line = usage.substr(begin, end - begin);
    if (!line.starts_with("  ")) continue;
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
      // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a Cyrillic letter
      // of two bytes, D0 A2, counts once.
      return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    });
    EXPECT_LE(characters, 80) << line;
  }
  EXPECT_EQ(NoDisplayText(),
            "vellumtrim: no display to show the window on; vellumtrim-batch edits files without "
            "one\n");
}

}  // namespace
