/*
 * Asks Linux for the running program's path through /proc/self/exe and drops the mark the kernel
 * adds once that file is unlinked.
 */
#include "files/program_file.h"

#include <unistd.h>

#include <string_view>

namespace vellumtrim {

std::string ProgramFilePath() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return "vellumtrim";
    // readlink cuts a long path without an error, so a result that fills the buffer is read again
    // with twice the room.
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  // A program file replaced while it runs keeps its name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
    path.resize(path.size() - kDeleted.size());
  }
  return path;
}

}  // namespace vellumtrim
