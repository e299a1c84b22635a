#include "files/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "files/extended_attributes.h"
#include "files/huge_buffer.h"

namespace vellumtrim {
namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Short and of fixed length, so that it fits wherever the target's name fits.
constexpr const char* kTemporaryName = ".vellumtrim-XXXXXX";

bool SameTime(const struct timespec& a, const struct timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What renameat2 fails with where the file system (or the kernel) cannot do what its flags
// ask.
bool Unsupported(int error) noexcept {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::string TemporaryNameBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return target.substr(0, slash == std::string::npos ? 0 : slash + 1) + kTemporaryName;
}

// The flags that "chattr" lets an owner choose for a file; the rest tell how the file system
// lays the file out (extents, inline data) or need a privilege a save has no use for.
constexpr unsigned kChosenFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                  FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                  FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;

bool AllFlagsOf(int fd, unsigned& flags) noexcept {
  int value = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return false;
  flags = static_cast<unsigned>(value);
  return true;
}

}  // namespace

bool TFileDescriptor::Close() noexcept {
  if (m_fd < 0) return true;
  const int result = close(m_fd);
  m_fd = -1;
  return result == 0;
}

void IgnoreSignalsOfFailedWrites() noexcept {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

bool WriteAll(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ReadPieces(int fd, std::uint64_t from, std::uint64_t to,
                const std::function<bool(std::string_view)>& take) {
  constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
  THugeBuffer buffer(kPieceBytes);
  for (std::uint64_t at = from; at < to;) {
    const ssize_t n =
        pread(fd, buffer.Data(), std::min(kPieceBytes, to - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      EReadError failure("Stream read error");
      failure.SetDetail(std::strerror(errno));
      throw failure;
    }
    if (n == 0 || !take({buffer.Data(), static_cast<std::size_t>(n)})) return;
    at += static_cast<std::uint64_t>(n);
  }
}

unsigned InodeFlagsOf(int fd) noexcept {
  unsigned flags = 0;
  return AllFlagsOf(fd, flags) ? flags & kChosenFlags : 0;
}

bool CopyInodeFlags(int from, int to) noexcept {
  const unsigned wanted = InodeFlagsOf(from);
  unsigned flags = 0;
  if (!AllFlagsOf(to, flags)) return wanted == 0;
  if ((flags & kChosenFlags) == wanted) return true;
  int value = static_cast<int>((flags & ~kChosenFlags) | wanted);
  ioctl(to, FS_IOC_SETFLAGS, &value);
  return InodeFlagsOf(to) == wanted;
}

TFileIdentity TFileIdentity::Of(const struct stat& status) noexcept {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool TFileIdentity::SameFile(const struct stat& status) const noexcept {
  return status.st_dev == device && status.st_ino == inode;
}

bool TFileIdentity::SameText(const struct stat& status) const noexcept {
  return SameFile(status) && status.st_size == size && SameTime(status.st_mtim, modified);
}

bool TFileIdentity::Unchanged(const struct stat& status) const noexcept {
  return SameText(status) && SameTime(status.st_ctim, changed);
}

std::string ResolveLinkTarget(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

TFileReplacement::TFileReplacement(const std::string& target, const struct stat* existing,
                                   int existingFd)
    : m_target(target),
      m_temporary(TemporaryNameBeside(target)),
      m_file(mkostemp(m_temporary.data(), O_CLOEXEC)) {
  if (!IsOpen()) {
    m_temporary.clear();  // nothing was created, so there is nothing to remove
    return;
  }
  struct stat created {};
  fstat(m_file.Get(), &created);
  m_device = created.st_dev;
  m_inode = created.st_ino;
  if (existing) {
    TakeOver(target, *existing, existingFd, created);
    return;
  }
  m_mode = 0666 & ~CurrentUmask();
  fchmod(m_file.Get(), m_mode);
  m_keepsOwner = m_keepsMode = m_keepsAttributes = m_keepsFlags = true;
}

void TFileReplacement::TakeOver(const std::string& target, const struct stat& existing,
                                int existingFd, struct stat made) {
  const int fd = m_file.Get();
  m_mode = existing.st_mode & 07777;
  // The owner first: a change of owner clears the set-ID bits, which the mode then restores.
  const bool ownerDiffers = made.st_uid != existing.st_uid || made.st_gid != existing.st_gid;
  if (ownerDiffers && fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    // Only root gives a file away, and an owner takes only a group of theirs: checked below.
  }
  {
    const TFileDescriptor opened(
        existingFd >= 0 ? -1 : open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int old = existingFd >= 0 ? existingFd : opened.Get();
    m_keepsAttributes = old >= 0 && CopyExtendedAttributes(old, fd);
    m_keepsFlags = old >= 0 && CopyInodeFlags(old, fd);
  }
  // Set-ID bits the user may not set are dropped without an error, hence the check; a mode of
  // the permission bits alone that was set is as asked, and an owner that was ours stays.
  const bool modeSet = fchmod(fd, m_mode) == 0;
  if (modeSet && !ownerDiffers && (m_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0) {
    m_keepsOwner = m_keepsMode = true;
    return;
  }
  m_keepsOwner =
      fstat(fd, &made) == 0 && made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
  m_keepsMode = (made.st_mode & 07777) == m_mode;
}

TFileReplacement::~TFileReplacement() {
  m_file.Close();
  // A file that took the temporary name is somebody else's: it stays.
  if (!m_committed && !m_temporary.empty() && StillNamed()) unlink(m_temporary.c_str());
}

bool TFileReplacement::StillNamed() const noexcept { return Shows(AT_FDCWD, m_temporary.c_str()); }

bool TFileReplacement::Shows(int folderFd, const char* name) const noexcept {
  struct stat named {};
  return fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == m_device &&
         named.st_ino == m_inode;
}

bool TFileReplacement::Write(std::string_view data) noexcept {
  if (!WriteAll(m_file.Get(), data)) return false;
  // From the second piece on, what was written goes to disk while the next is made; a text of
  // one piece is flushed right after it, and the call would cost as much as its write. A
  // failure here only loses the overlap of writing and flushing.
  if (m_written > 0) {
    const off_t from = m_goingToDisk ? static_cast<off_t>(m_written) : 0;
    m_goingToDisk = true;
    sync_file_range(m_file.Get(), from, static_cast<off_t>(m_written + data.size()) - from,
                    SYNC_FILE_RANGE_WRITE);
  }
  m_written += data.size();
  return true;
}

std::string TFileReplacement::Folder() const {
  const std::size_t slash = m_target.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
}

bool TFileReplacement::Close(bool toDisk) noexcept {
  // A write by anyone but root clears the set-ID bits again.
  const bool modeKept = (m_mode & (S_ISUID | S_ISGID)) == 0 || fchmod(m_file.Get(), m_mode) == 0;
  const bool synced = !toDisk || fsync(m_file.Get()) == 0;
  // Held open until the rename, so that no other file can be given its inode number
  // meanwhile: the number is how the file is told by its name.
  m_held.emplace(fcntl(m_file.Get(), F_DUPFD_CLOEXEC, 0));
  return m_file.Close() && synced && modeKept && m_held->Get() >= 0;
}

bool TFileReplacement::Commit(const TFileIdentity* expected) noexcept {
  // In a folder that others may change, the name may have been given to another file since.
  if (!StillNamed()) {
    m_swapped = true;
    errno = EEXIST;
    return false;
  }
  struct stat now {};
  if (expected ? stat(m_target.c_str(), &now) != 0 || !expected->Unchanged(now)
               : lstat(m_target.c_str(), &now) == 0) {
    m_targetChanged = true;
    errno = EEXIST;
    return false;
  }
  if (expected) {
    if (CommitByExchange(*expected) || !Unsupported(errno)) return m_committed;
  } else if (renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(),
                       RENAME_NOREPLACE) == 0) {
    m_committed = Shows(AT_FDCWD, m_target.c_str());
    if (m_committed) return true;
    // Another file had taken the temporary name: the target is given back its absence.
    renameat2(AT_FDCWD, m_target.c_str(), AT_FDCWD, m_temporary.c_str(), RENAME_NOREPLACE);
    m_swapped = true;
    errno = EEXIST;
    return false;
  } else if (errno == EEXIST) {
    m_targetChanged = true;
    return false;
  } else if (!Unsupported(errno)) {
    return false;
  }
  return CommitThroughPrivateFolder(expected);
}

bool TFileReplacement::CommitByExchange(const TFileIdentity& expected) noexcept {
  if (renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
    return false;
  }
  struct stat old {};
  const bool ours = Shows(AT_FDCWD, m_target.c_str());
  const bool oldKept = lstat(m_temporary.c_str(), &old) == 0 && expected.SameText(old);
  if (ours && oldKept) {
    m_committed = true;
    unlink(m_temporary.c_str());
    return true;
  }
  m_swapped = !ours;
  m_targetChanged = ours;
  if (renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
    m_oldTextKeptAt = m_temporary;
  }
  errno = EEXIST;
  return false;
}

bool TFileReplacement::CommitThroughPrivateFolder(const TFileIdentity* expected) noexcept {
  std::string folder = TemporaryNameBeside(m_target);
  if (mkdtemp(folder.data()) == nullptr) return false;
  constexpr const char* kInside = "text";
  const TFileDescriptor inside(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const int fd = inside.Get();
  const bool moved = fd >= 0 && renameat2(AT_FDCWD, m_temporary.c_str(), fd, kInside, 0) == 0;
  int error = errno;
  if (moved) {
    struct stat now {};
    m_swapped = !Shows(fd, kInside);
    m_targetChanged =
        !m_swapped && (expected ? stat(m_target.c_str(), &now) != 0 || !expected->Unchanged(now)
                                : lstat(m_target.c_str(), &now) == 0);
    // Nobody else may change the folder: what is renamed from it is the file written here.
    m_committed = !m_swapped && !m_targetChanged &&
                  renameat2(fd, kInside, AT_FDCWD, m_target.c_str(), 0) == 0;
    error = m_committed ? 0 : m_swapped || m_targetChanged ? EEXIST : errno;
    if (!m_committed) renameat2(fd, kInside, AT_FDCWD, m_temporary.c_str(), 0);
  }
  rmdir(folder.c_str());
  errno = error;
  return m_committed;
}

}  // namespace vellumtrim
