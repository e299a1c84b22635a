#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellumtrim {

// What the window program's command line asks for.
struct TWindowCommandLine {
  enum class TRequest { kWindow, kHelp, kVersion };
  TRequest request = TRequest::kWindow;
  // The file to load when it names an existing file: the first argument that is no option,
  // as the bytes it came in; empty when there is none. "--" ends the options, so that it may
  // be named like one. Options the program does not know, and arguments after the file, are
  // ignored without a message, as a file that does not exist is.
  std::string file;
};

// Parses argv[1 .. argc - 1]. --help and --version win wherever they stand (before "--").
TWindowCommandLine ParseWindowCommandLine(int argc, const char* const* argv);

// The text of --help: the usage with the optional FILE, the options and the window's keys.
std::string WindowUsageText();
// The text of --version: "vellumtrim 3.1" and a line feed.
std::string WindowVersionText();

// Whether the environment names a display for the window: a non-empty DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM (the last chooses a platform, possibly one without a
// screen). `variable` gives a variable's value, or nothing when it is not set.
bool HasDisplay(const std::function<std::optional<std::string>(const char*)>& variable);

// The line printed, to standard error, when there is no display.
std::string NoDisplayText();

// What the program does before it makes its window: help, version or the message that there
// is no display, each printed where it belongs. Returns the exit status when the program is
// to end here, or nothing when the window is to be made, with `file` set to the file to load.
std::optional<int> HandleWindowCommandLine(int argc, const char* const* argv, std::string& file);

}  // namespace vellumtrim
