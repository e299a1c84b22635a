#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellumtrim {

// What the window program's command line asks for.
struct TWindowCommandLine {
  enum class TRequest { kWindow, kHelp, kVersion };
  TRequest request = TRequest::kWindow;
  // The file to load when it names an existing file, as the bytes it came in: the first
  // argument, or the second when the first is "--"; empty when there is none. A first
  // argument that looks like an option the program does not know is still taken for a file
  // (and ignored without a message when no such file exists); later arguments are ignored.
  std::string file;
};

// Parses argv[1 .. argc - 1]. Only the first argument is looked at (and the second after
// "--"): --help and --version count there only.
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
// is no display (none named, or none that answers), each printed where it belongs. Returns the exit
// status when the program is to end here, or nothing when the window is to be made, with `file` set
// to the file to load.
std::optional<int> HandleWindowCommandLine(int argc, const char* const* argv, std::string& file);

}  // namespace vellumtrim
