#include "process/quiet_file_steps.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vellumtrim {

void DeleteFileQuietly(const std::string& fileName) {
  // unlink() refuses folders, as the removal this stands for did; a general "remove" would
  // take away an empty folder standing where the file was expected.
  (void)::unlink(fileName.c_str());
}

void SetCurrentFolderQuietly(const std::string& folder) {
  if (folder.empty()) return;
  (void)::chdir(folder.c_str());
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string FolderPart(const std::string& fileName) {
  const std::string::size_type slash = fileName.rfind('/');
  if (slash == std::string::npos) return {};
  return fileName.substr(0, slash + 1);
}

}  // namespace vellumtrim
