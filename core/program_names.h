#pragma once

#include <string>
#include <string_view>

namespace vellumtrim {

// The application's title from the program file's path: the name without its folder, cut at
// its first ".", its first letter in upper case and the rest in lower case ("/opt/LINES.EXE"
// and "/usr/bin/vellumtrim" give "Lines" and "Vellumtrim").
std::string ApplicationTitle(std::string_view programPath);

// The settings file's bare name from the program file's path: the name without its folder,
// from its last "." on replaced by ".INI", or ".INI" appended ("vellumtrim" -> "vellumtrim.INI").
std::string SettingsFileNameFor(std::string_view programPath);

// The text the error box shows for a message: a "." is appended when the message is not
// empty and its last byte is greater than "." (0x2E).
std::string ErrorBoxText(std::string_view message);

}  // namespace vellumtrim
