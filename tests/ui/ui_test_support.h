#pragma once

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "line_list.h"
#include "line_list_helpers.h"
#include "temporary_folder.h"

// Failing comparisons show texts, not bytes of a QString.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void SetLines(vellumtrim::TLineList& list, const std::vector<std::string_view>& lines) {
  list.ReplaceAll(lines);
}

// An existing regular file that cannot be opened for reading, or empty when the machine has
// none. Root reads any file whatever its permission bits, but not a write-only attribute
// file of the kernel's sysfs.
inline std::string UnreadableRegularFile(const TTemporaryFolder& folder) {
  if (geteuid() != 0) {
    const std::string path = folder.Path("unreadable.txt");
    WriteBytes(path, "secret\r\n");
    chmod(path.c_str(), 0);
    return path;
  }
  std::string found;
  glob_t matches{};
  if (glob("/sys/bus/*/drivers_probe", 0, nullptr, &matches) == 0) {
    for (size_t i = 0; i < matches.gl_pathc && found.empty(); ++i) {
      struct stat status {};
      const char* path = matches.gl_pathv[i];
      if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) continue;
      const int fd = open(path, O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        close(fd);
        continue;
      }
      found = path;
    }
  }
  globfree(&matches);
  return found;
}
