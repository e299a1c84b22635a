/*
 * Walks an absolute path from the root one folder at a time, checking each through the descriptor
 * just opened, so that what was checked is what the next step starts from. The walk gives a
 * descriptor of the last folder, in which the caller can then create a uniquely named file. The
 * walk explains its refusals in words, the creation leaves its reason in errno.
 */
#include "files/backup_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// Folders that only their owner can change: nobody else can rename, replace or add an entry.
bool ClosedToOthers(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return false;
  const bool ownedWell = status.st_uid == geteuid() || status.st_uid == 0;
  const bool writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // Without the sticky bit, whoever may write to a folder may rename the entries of others in it.
  // Root's 01777 passes; the user's own 01777 or 0775 does not.
  const bool stickyOfRoot = status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
  return ownedWell && (!writableByOthers || stickyOfRoot);
}

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace

int OpenBackupFolder(const std::string& folder, std::string& problem) {
  const auto refuse = [&problem](const std::string& why) {
    problem = why;
    return -1;
  };
  if (folder.empty() || folder[0] != '/') return refuse(folder + ": not an absolute path");
  std::optional<TFileDescriptor> current;
  current.emplace(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::vector<std::string> parts = PartsOf(folder);
  std::string reached;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Of five parts, those at 3 and 4. The sum also holds for a path of one part, where size() - 2
    // would wrap round.
    const bool ours = i + 2 >= parts.size();  // "vellumtrim" and "backups"
    reached += "/" + parts[i];
    int next = openat(current->Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // EEXIST means that another process made the folder in between: it is opened and checked
      // like any other.
      if (mkdirat(current->Get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
        return refuse(reached + ": " + std::strerror(errno));
      }
      next = openat(current->Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (next < 0) return refuse(reached + ": " + std::strerror(errno));
    const TFileDescriptor opened(next);
    struct stat status {};
    if (fstat(next, &status) != 0) return refuse(reached + ": " + std::strerror(errno));
    if (!ClosedToOthers(status) || (ours && status.st_uid != geteuid())) {
      return refuse(reached + ": the folder is open to other users");
    }
    // One made by an earlier version, for all to read: what is kept there is the user's.
    if (ours && (status.st_mode & 077) != 0 &&
        fchmodat(current->Get(), parts[i].c_str(), 0700, 0) != 0) {
      return refuse(reached + ": " + std::strerror(errno));
    }
    current.emplace(fcntl(next, F_DUPFD_CLOEXEC, 0));
    if (current->Get() < 0) return refuse(reached + ": " + std::strerror(errno));
  }
  // A duplicate for the caller to close, as `current` ends here. It stays O_PATH: good for openat,
  // not for listing the folder.
  return fcntl(current->Get(), F_DUPFD_CLOEXEC, 0);
}

int CreateBackupIn(int folderFd, const std::string& stem, std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // sizeof counts the closing zero, 63 for 62 letters, so the last index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem;
    for (int k = 0; k < 6; ++k) name.push_back(kLetters[pick(random)]);
    const int fd =
        openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes the look and the creation one step, so only a name already taken is worth
    // another try.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace vellumtrim
