/*
 * Derives a title and a settings file name from the last component of the program's path, and ends
 * error messages with a period.
 */
#include "core/program_names.h"

namespace vellumtrim {
namespace {

std::string_view BareName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ApplicationTitle(std::string_view programPath) {
  std::string title(BareName(programPath));
  title = title.substr(0, title.find('.'));
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (i == 0 && title[i] >= 'a' && title[i] <= 'z')
      title[i] = static_cast<char>(title[i] - 'a' + 'A');
    if (i > 0 && title[i] >= 'A' && title[i] <= 'Z')
      title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

std::string SettingsFileNameFor(std::string_view programPath) {
  const std::string_view name = BareName(programPath);
  // Cuts at the last dot, while the title cuts at the first: "my.tool.bin" gives "my.tool.INI" but
  // "My".
  return std::string(name.substr(0, name.rfind('.'))) + ".INI";
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // The cast makes bytes from 0x80 up compare above '.', so a message ending in a non-ASCII letter
  // gets its period too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace vellumtrim
