/*
 * Settles what happens before the window is made: help or version is printed and the program ends,
 * or a display is looked for and the file to load is handed over. Parsing and building the texts
 * have no side effects; HandleWindowCommandLine does the printing and reads the environment. It
 * deals with the request before the display, so help and version work without one.
 */
#include "app/window_command_line.h"

#include <cstdio>
#include <cstdlib>

#include "app/display_connection.h"
#include "ui/window/window_commands.h"

namespace vellumtrim {
namespace {

constexpr int kNoDisplay = 1;

constexpr const char* kUsage =
    "Usage: vellumtrim [FILE]\n"
    "       vellumtrim -- FILE\n"
    "\n"
    "Opens the window of Vellumtrim, which edits every line of a plain-text file at once,\n"
    "and loads FILE when it names an existing file; anything else is ignored without a\n"
    "message. Only the first argument counts: --help or --version there prints and exits,\n"
    "\"--\" there makes the second argument the file (\"vellumtrim -- --help\"), and any\n"
    "other is taken for the file, also one that begins with \"-\". Further arguments are\n"
    "ignored.\n"
    "\n"
    "Options:\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Keys in the window:\n";

// After the key lines, which come from the table of the window's commands.
constexpr const char* kUsageEnd =
    "In a text field that has typing of its own to undo or redo, the undo keys act on it;\n"
    "every change of the list commits what was typed.\n"
    "\n"
    "vellumtrim-batch runs the same edits on a file without a window.\n";

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

TWindowCommandLine ParseWindowCommandLine(int argc, const char* const* argv) {
  TWindowCommandLine commandLine;
  // With no argument the defaults stand: the window and an empty file. argv[1] may be null here
  // and must not reach the string constructor.
  if (argc < 2) return commandLine;
  const std::string first = argv[1];
  if (first == "--help") {
    commandLine.request = TWindowCommandLine::TRequest::kHelp;
  } else if (first == "--version") {
    commandLine.request = TWindowCommandLine::TRequest::kVersion;
  } else if (first == "--") {
    // A lone "--" leaves the file empty and still asks for the window.
    if (argc > 2) commandLine.file = argv[2];
  } else {
    commandLine.file = first;
  }
  return commandLine;
}

std::string WindowUsageText() { return kUsage + WindowKeyLines() + kUsageEnd; }

std::string WindowVersionText() { return "vellumtrim " VELLUMTRIM_VERSION "\n"; }

bool HasDisplay(const std::function<std::optional<std::string>(const char*)>& variable) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const std::optional<std::string> value = variable(name);
    // A variable that is set but empty counts as not set, so DISPLAY="" alone gives false.
    if (value && !value->empty()) return true;
  }
  return false;
}

std::string NoDisplayText() {
  return "vellumtrim: no display to show the window on; vellumtrim-batch edits files without "
         "one\n";
}

std::optional<int> HandleWindowCommandLine(int argc, const char* const* argv, std::string& file) {
  const TWindowCommandLine commandLine = ParseWindowCommandLine(argc, argv);
  switch (commandLine.request) {
    case TWindowCommandLine::TRequest::kHelp:
      Print(stdout, WindowUsageText());
      // The text may wait in the stream's buffer until this flush, so a failure to write it out
      // then shows in the exit status.
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case TWindowCommandLine::TRequest::kVersion:
      Print(stdout, WindowVersionText());
      return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    case TWindowCommandLine::TRequest::kWindow:
      break;
  }
  const auto environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // The names are checked first, so no connection is tried when none is set.
  // QT_QPA_PLATFORM=offscreen alone passes both: it is not empty, and DisplayAnswers accepts a
  // platform other than xcb or wayland without connecting.
  if (!HasDisplay(environment) || !DisplayAnswers(environment)) {
    // The toolkit would abort on its own, with a core dump and a message about plugins.
    Print(stderr, NoDisplayText());
    return kNoDisplay;
  }
  // Set only when the window is to be made; the other returns leave the caller's string untouched.
  file = commandLine.file;
  return std::nullopt;
}

}  // namespace vellumtrim
