#include "files/file_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "files/backup_folder.h"

namespace vellumtrim {
namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& fileName, const std::string& reason) {
  EFCreateError failure("Cannot create file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(reason);
  throw failure;
}

// `error` is the errno of the call that failed.
[[noreturn]] void ThrowCannotCreate(const std::string& fileName, int error) {
  ThrowCannotCreate(fileName, std::strerror(error));
}

constexpr const char* kChangedWhileEdited = "the file changed while it was edited";

[[noreturn]] void ThrowChanged(const std::string& fileName, const std::string& keptAt = {}) {
  EFileChangedError failure("Cannot create file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(kChangedWhileEdited);
  failure.SetKeptBackup(keptAt);
  throw failure;
}

EWriteError WriteError(const std::string& detail) {
  EWriteError failure("Stream write error");
  failure.SetDetail(detail);
  return failure;
}

// The longest name a folder entry may have on the usual file systems.
constexpr std::size_t kLongestName = 255;
// Followed by six random letters.
constexpr const char* kBackupEnding = ".vellumtrim-backup-";
constexpr std::size_t kRandomLetters = 6;
// How much of the file a save in place compares at a time with the text it would write there.
constexpr std::size_t kComparedBytes = std::size_t{1} << 20;

// `text` cut to at most `bytes` bytes, not in the middle of a UTF-8 character.
std::string CutToFit(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The room a backup's stem leaves for the file's name.
constexpr std::size_t kRoomForName =
    kLongestName - std::char_traits<char>::length(kBackupEnding) - kRandomLetters;

// Where the backup of `target` (its whole path, links resolved) goes beside it: the folder to
// open, its path as a prefix of the backup's, and the name the backup's begins with.
struct TBackupPlace {
  std::string folder;
  std::string prefix;
  std::string stem;
};

TBackupPlace BesideTheFile(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  TBackupPlace place;
  place.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  place.prefix = target.substr(0, slash + 1);
  place.stem.assign(1, '.').append(CutToFit(target.substr(slash + 1), kRoomForName - 1));
  place.stem.append(kBackupEnding);
  return place;
}

// ... and in BackupFolder(), for a file whose folder does not take it: named after the whole
// path, its "/" written "%".
TBackupPlace InTheStateFolder(const std::string& target) {
  std::string escaped = target;
  for (char& c : escaped) c = c == '/' ? '%' : c;
  TBackupPlace place{BackupFolder(), BackupFolder() + "/", CutToFit(escaped, kRoomForName)};
  place.stem.append(kBackupEnding);
  return place;
}

// How a copy of a text ended.
struct TCopy {
  std::uint64_t bytes = 0;  // copied
  int error = 0;            // the errno of the call that failed; 0 when the copy reached the end
  bool reading = false;     // ... and that call was a read of the text copied
};

TCopy CopyWhole(int from, int to) noexcept;

// Copies the whole of `from` into the empty `to`, unflushed. A file system that shares blocks
// between files (btrfs, XFS) makes the copy at once; others copy in the kernel, without
// passing the text through this process.
TCopy CopyIntoEmpty(int from, int to) noexcept {
  TCopy copy;
  struct stat status {};
  if (ioctl(to, FICLONE, from) == 0) {
    if (fstat(to, &status) == 0) copy.bytes = static_cast<std::uint64_t>(status.st_size);
    return copy;
  }
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) {
      copy.bytes += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return copy;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      copy.error = errno;
      // What the kernel reads fails where it reads; what it writes mostly fails later, at the
      // flush, but for the room it takes.
      copy.reading = errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
      return copy;
    }
    // Nothing was copied by a call that is not supported here.
    break;
  }
  if (copy.bytes != 0 || fstat(to, &status) != 0 || status.st_size != 0) {
    copy.error = errno != 0 ? errno : EIO;
    return copy;
  }
  return CopyWhole(from, to);
}

// Copies the whole of `from` into `to` from their starts, unflushed.
TCopy CopyWhole(int from, int to) noexcept {
  TCopy copy;
  std::vector<char> buffer;
  try {
    buffer.resize(std::size_t{1} << 20);
  } catch (const std::bad_alloc&) {
    copy.error = ENOMEM;
    return copy;
  }
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      copy.error = errno;
      copy.reading = true;
      return copy;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t m =
          pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        copy.error = m == 0 ? ENOSPC : errno;
        return copy;
      }
      done += m;
    }
    at += n;
    copy.bytes += static_cast<std::uint64_t>(n);
  }
  return copy;
}

// The status statx gives, as stat gives it.
struct stat StatusOf(const struct statx& file) {
  struct stat status {};
  status.st_dev = makedev(file.stx_dev_major, file.stx_dev_minor);
  status.st_ino = file.stx_ino;
  status.st_mode = file.stx_mode;
  status.st_nlink = file.stx_nlink;
  status.st_uid = file.stx_uid;
  status.st_gid = file.stx_gid;
  status.st_rdev = makedev(file.stx_rdev_major, file.stx_rdev_minor);
  status.st_size = static_cast<off_t>(file.stx_size);
  status.st_blksize = static_cast<blksize_t>(file.stx_blksize);
  status.st_blocks = static_cast<blkcnt_t>(file.stx_blocks);
  status.st_atim = {file.stx_atime.tv_sec, file.stx_atime.tv_nsec};
  status.st_mtim = {file.stx_mtime.tv_sec, file.stx_mtime.tv_nsec};
  status.st_ctim = {file.stx_ctime.tv_sec, file.stx_ctime.tv_nsec};
  return status;
}

// The conditions that looking at the name and at the file it leads to tells; `target`
// receives the path of that file, `status` its status.
TSaveConditions LookAt(const std::string& fileName, std::string& target, struct stat& status) {
  TSaveConditions conditions;
  struct statx name {};
  conditions.exists =
      statx(AT_FDCWD, fileName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &name) == 0;
  // A name that is not a link is the file's own, and shows it, mounted on it or not: one look
  // tells all, where a run over many small files feels each call. A link is followed to its
  // end, whose folder takes the replacement.
  target = conditions.exists && !S_ISLNK(name.stx_mode) ? fileName : ResolveLinkTarget(fileName);
  if (!conditions.exists) return conditions;
  struct statx file = name;
  if (S_ISLNK(name.stx_mode) && statx(AT_FDCWD, target.c_str(), 0, STATX_BASIC_STATS, &file) != 0) {
    return conditions;
  }
  status = StatusOf(file);
  conditions.regularFile = S_ISREG(status.st_mode);
  conditions.singleLink = status.st_nlink == 1;
  conditions.writable = access(target.c_str(), W_OK) == 0;
  conditions.mountedOnItsOwn =
      (file.stx_attributes_mask & file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return conditions;
}

// Secures the blocks for a text of `size` bytes from the file's start before its first byte
// is written, so that a full disk, a quota or a file size limit stops the save while the old
// text is still whole. The file keeps its length meanwhile: a reader sees nothing change.
// False when the room is not there.
bool ReserveRoom(int fd, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return false;
  }
  // The kernel checks the file size limit only where the length changes, so it is done here.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  for (;;) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    if (errno == EINTR) continue;
    // A file system that cannot reserve is written without a reservation, as any editor would.
    return errno == EOPNOTSUPP || errno == ENOSYS;
  }
}

// Gives back the memory that caches a file's content; the file itself is not touched.
void DropCachedContent(const std::string& path) {
  const TFileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() >= 0) posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

// Where each name leads, links resolved. A name that its folder's listing shows to be no link
// leads to the folder's own path and the name: each folder is resolved and read once, in place
// of a lookup of the whole path for each of many files.
std::vector<std::string> TargetsOf(const std::vector<std::string>& fileNames) {
  std::vector<std::string> targets(fileNames.size());
  // Per folder as named: its names, by their last part.
  std::map<std::string, std::multimap<std::string, std::size_t>> folders;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    const std::string& name = fileNames[i];
    const std::size_t slash = name.rfind('/');
    const std::string last = name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") continue;
    folders[slash == std::string::npos ? "."
            : slash == 0               ? "/"
                                       : name.substr(0, slash)]
        .emplace(last, i);
  }
  for (const auto& [folder, names] : folders) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.c_str(), nullptr),
                                                               &std::free);
    DIR* const listing = resolved ? opendir(folder.c_str()) : nullptr;
    if (listing == nullptr) continue;
    const std::string prefix = std::string(resolved.get()) == "/" ? "" : resolved.get();
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) continue;
      const auto [from, to] = names.equal_range(entry->d_name);
      for (auto it = from; it != to; ++it) targets[it->second] = prefix + "/" + entry->d_name;
    }
    closedir(listing);
  }
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    if (targets[i].empty()) targets[i] = ResolveLinkTarget(fileNames[i]);
  }
  return targets;
}

}  // namespace

bool MayReplaceByRename(const TSaveConditions& conditions) noexcept {
  if (!conditions.exists) return true;
  return conditions.regularFile && conditions.singleLink && conditions.writable &&
         !conditions.mountedOnItsOwn;
}

TSaveMethod ChooseSaveMethod(const TSaveConditions& conditions) noexcept {
  const bool keepsEverything =
      !conditions.exists || (conditions.ownerKept && conditions.modeKept &&
                             conditions.attributesKept && conditions.flagsKept);
  return MayReplaceByRename(conditions) && conditions.replacementMade && keepsEverything
             ? TSaveMethod::ReplaceByRename
             : TSaveMethod::WriteInPlace;
}

std::string BackupFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/state";
  }
  return base + "/vellumtrim/backups";
}

std::vector<std::vector<std::string>> LeftoverBackups(const std::vector<std::string>& fileNames) {
  std::vector<std::vector<std::string>> found(fileNames.size());
  const std::vector<std::string> targets = TargetsOf(fileNames);
  // Each folder is read once, however many of the files it holds: per folder, the stems of
  // the backups looked for, and the files they stand for.
  using TStems = std::multimap<std::string, std::size_t>;
  std::map<std::pair<std::string, std::string>, TStems> folders;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    const std::string& target = targets[i];
    for (const TBackupPlace& place : {BesideTheFile(target), InTheStateFolder(target)}) {
      folders[{place.folder, place.prefix}].emplace(place.stem, i);
    }
  }
  for (const auto& [folder, stems] : folders) {
    DIR* const listing = opendir(folder.first.c_str());
    if (listing == nullptr) continue;
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name.size() <= kRandomLetters || name.find(kBackupEnding) == std::string_view::npos) {
        continue;
      }
      const auto [from, to] =
          stems.equal_range(std::string(name.substr(0, name.size() - kRandomLetters)));
      for (auto it = from; it != to; ++it)
        found[it->second].push_back(folder.second + entry->d_name);
    }
    closedir(listing);
  }
  for (std::vector<std::string>& backups : found) std::sort(backups.begin(), backups.end());
  return found;
}

TFileSave::TFileSave(const std::string& fileName, std::optional<std::uint64_t> size,
                     TBeforeFirstChange beforeFirstChange, bool oldTextStillRead,
                     const struct stat* readAs, int readFd)
    : m_fileName(fileName), m_beforeFirstChange(std::move(beforeFirstChange)) {
  if (fileName.empty()) ThrowCannotCreate(fileName, ENOENT);
  std::string target;
  struct stat status {};
  TSaveConditions conditions = LookAt(fileName, target, status);
  if (readAs != nullptr && S_ISREG(readAs->st_mode)) {
    m_expected = TFileIdentity::Of(*readAs);
    if (!conditions.regularFile || !m_expected->Unchanged(status)) ThrowChanged(m_fileName);
  } else if (conditions.regularFile) {
    m_expected = TFileIdentity::Of(status);
  }
  if (MayReplaceByRename(conditions)) {
    auto replacement =
        std::make_unique<TFileReplacement>(target, conditions.exists ? &status : nullptr,
                                           m_expected && readAs != nullptr ? readFd : -1);
    conditions.replacementMade = replacement->IsOpen();
    conditions.ownerKept = replacement->KeepsOwner();
    conditions.modeKept = replacement->KeepsMode();
    conditions.attributesKept = replacement->KeepsAttributes();
    conditions.flagsKept = replacement->KeepsFlags();
    if (ChooseSaveMethod(conditions) == TSaveMethod::ReplaceByRename) {
      m_method = TSaveMethod::ReplaceByRename;
      m_replacement = std::move(replacement);
      // The old content is of no more use once it is replaced: giving its cached pages back
      // first lets the new text reuse that memory. On these virtual machines memory that no
      // page has used lately costs several times more to fill than memory just given back.
      if (conditions.exists && !oldTextStillRead) DropCachedContent(target);
      return;
    }
  }
  BeginInPlace(size);
}

TFileSave::~TFileSave() {
  if (!m_committed) Abandon();
}

bool TFileSave::WritesInPlaceInto(const struct stat& status) const noexcept {
  return m_method == TSaveMethod::WriteInPlace && m_file && m_device == status.st_dev &&
         m_inode == status.st_ino;
}

void TFileSave::BeginInPlace(std::optional<std::uint64_t> size) {
  // Non-blocking, so that a FIFO without a reader fails instead of hanging.
  const int fd = open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) ThrowCannotCreate(m_fileName, errno);
  m_file.emplace(fd);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat status {};
  if (fstat(fd, &status) != 0) ThrowCannotCreate(m_fileName, errno);
  m_device = status.st_dev;
  m_inode = status.st_ino;
  m_regularFile = S_ISREG(status.st_mode);
  if (!m_regularFile) return;
  if (m_expected && !m_expected->Unchanged(status)) ThrowChanged(m_fileName);
  m_oldSize = static_cast<std::uint64_t>(status.st_size);
  if (m_oldSize > 0) MakeBackup(ResolveLinkTarget(m_fileName));
  if (m_oldSize > 0) {
    // The very file, read where it is still to be written: a start that stays as it was is
    // not written again (a copy over itself, an edit near the end), and so not flushed again.
    // Through a descriptor of its own, closed after the file's; none for a file the user may
    // not read.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    m_current.emplace(open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (m_current->Get() < 0) m_current.reset();
  }
  // The backup holds the text that was read only when the file did not change meanwhile.
  if (m_expected && !StillAsExpected()) {
    Abandon();
    ThrowChanged(m_fileName);
  }
  if (!size || *size == 0) return;
  if (!ReserveRoom(fd, *size)) {
    const int error = errno;
    Abandon();
    throw WriteError(m_fileName + ": " + std::strerror(error));
  }
  m_reserved = *size;
  // The reservation sets the file's times: from here on, a change is another writer's.
  if (m_expected && fstat(fd, &status) == 0 && m_expected->SameFile(status) &&
      status.st_size == m_expected->size) {
    m_expected = TFileIdentity::Of(status);
  }
}

bool TFileSave::StillAsExpected() const noexcept {
  struct stat status {};
  return fstat(m_file->Get(), &status) == 0 && m_expected->Unchanged(status);
}

void TFileSave::MakeBackup(const std::string& target) {
  // The old text is read through the name, which must still show the file being written.
  const TFileDescriptor old(open(m_fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat oldStatus {};
  if (old.Get() < 0 || fstat(old.Get(), &oldStatus) != 0) {
    const int error = errno;
    Abandon();
    ThrowCannotCreate(m_fileName, error);
  }
  if (oldStatus.st_dev != m_device || oldStatus.st_ino != m_inode) {
    Abandon();
    ThrowCannotCreate(m_fileName, "another file took its name while it was saved");
  }

  TBackupPlace place = BesideTheFile(target);
  m_backupFolder.emplace(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  int fd = m_backupFolder->Get() < 0
               ? -1
               : CreateBackupIn(m_backupFolder->Get(), place.stem, m_backupName);
  std::string problem;
  if (fd < 0) {
    // A folder the user may not write: the backup goes where the user's own state is kept.
    place = InTheStateFolder(target);
    m_backupFolder.emplace(OpenBackupFolder(place.folder, problem));
    if (m_backupFolder->Get() >= 0) {
      fd = CreateBackupIn(m_backupFolder->Get(), place.stem, m_backupName);
      if (fd < 0) problem = place.prefix + m_backupName + ": " + std::strerror(errno);
    }
  }
  const auto refuse = [this](const std::string& why) {
    Abandon();
    throw WriteError("no backup of " + m_fileName + " could be made: " + why);
  };
  if (fd < 0) refuse(problem);
  m_backup.emplace(fd);
  m_backupPath = place.prefix + m_backupName;
  struct stat backupStatus {};
  fstat(fd, &backupStatus);
  m_backupDevice = backupStatus.st_dev;
  m_backupInode = backupStatus.st_ino;

  const TCopy copy = CopyIntoEmpty(old.Get(), fd);
  if (copy.error != 0 && copy.reading) {
    Abandon();
    ThrowCannotCreate(m_fileName, copy.error);
  }
  if (copy.error != 0) refuse(std::strerror(copy.error));
  m_backupOnDisk = false;
  // The backup must hold the whole old text before the first byte of the file changes.
  if (copy.bytes != m_oldSize) {
    Abandon();
    ThrowCannotCreate(m_fileName, "its text ended after " + std::to_string(copy.bytes) +
                                      " of its " + std::to_string(m_oldSize) + " bytes");
  }
  if (fstat(fd, &backupStatus) != 0 ||
      static_cast<std::uint64_t>(backupStatus.st_size) != m_oldSize) {
    refuse(m_backupPath + ": it holds " + std::to_string(backupStatus.st_size) + " of the " +
           std::to_string(m_oldSize) + " bytes");
  }
  // Read back through the descriptor it was written with, never through its name, which
  // another user may have given to a file of their own in the meantime.
  if (lseek(fd, 0, SEEK_SET) != 0) refuse(std::strerror(errno));
  m_oldText.emplace(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (m_oldText->Get() < 0) refuse(std::strerror(errno));
}

void TFileSave::FlushBackup() {
  if (!m_backup || m_backupOnDisk) return;
  if (fsync(m_backup->Get()) != 0) {
    // Kept for ThrowWriteFailure: the text's writer may only tell that its write fell short.
    m_backupFailure = "no backup of " + m_fileName + " could be made: " + std::strerror(errno);
    Abandon();
    throw WriteError(m_backupFailure);
  }
  m_backupOnDisk = true;
}

std::string TFileSave::RemoveBackup() {
  struct stat named {};
  if (fstatat(m_backupFolder->Get(), m_backupName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != m_backupDevice || named.st_ino != m_backupInode) {
    // The name no longer shows the backup: somebody moved it, and what the name shows now is
    // not ours to remove.
    return "somebody else has moved it";
  }
  if (unlinkat(m_backupFolder->Get(), m_backupName.c_str(), 0) != 0) return std::strerror(errno);
  return {};
}

void TFileSave::BeforeFirstChange() {
  if (m_changing) return;
  if (m_beforeFirstChange) m_beforeFirstChange();
  // In place, the last moment another writer's text can be kept whole; by rename the names
  // are looked at as they are exchanged.
  if (!m_replacement && m_expected && !StillAsExpected()) FailChanged();
  m_changing = true;
}

void TFileSave::FailChanged() {
  m_changedByOther = true;
  Abandon();
  ThrowChanged(m_fileName);
}

void TFileSave::ThrowError(int error) {
  EWriteError failure = WriteError(m_fileName + ": " + std::strerror(error));
  failure.SetKeptBackup(m_keptBackup);
  throw failure;
}

void TFileSave::Fail(int error) {
  m_failure = error;
  Abandon();
  ThrowError(error);
}

void TFileSave::ThrowWriteFailure() {
  if (m_changedByOther) ThrowChanged(m_fileName);
  if (!m_backupFailure.empty()) throw WriteError(m_backupFailure);
  const int error = m_failure != 0 ? m_failure : EIO;
  Abandon();
  ThrowError(error);
}

void TFileSave::Write(std::string_view data) {
  if (data.empty()) return;
  if (m_abandoned) ThrowWriteFailure();
  if (m_replacement) {
    if (!m_replacement->Write(data)) Fail(errno);
    return;
  }
  BeforeFirstChange();
  const int fd = m_file->Get();
  const std::size_t same = UnchangedStart(data);
  if (same > 0 && lseek(fd, static_cast<off_t>(same), SEEK_CUR) < 0) Fail(errno);
  if (same < data.size()) FlushBackup();
  if (!WriteAll(fd, data.substr(same))) Fail(errno);
  if (m_regularFile && same < data.size()) {
    // The disk takes the text while the next part is made, so that the closing flush has
    // little left to wait for. A failure here only loses that overlap.
    sync_file_range(fd, static_cast<off_t>(m_written + same),
                    static_cast<off_t>(data.size() - same), SYNC_FILE_RANGE_WRITE);
  }
  m_written += data.size();
}

std::size_t TFileSave::UnchangedStart(std::string_view data) noexcept {
  if (!m_sameSoFar || !m_current) return 0;
  try {
    m_currentPart.resize(kComparedBytes);
  } catch (const std::bad_alloc&) {
    m_sameSoFar = false;
    return 0;
  }
  std::size_t same = 0;
  while (same < data.size()) {
    const std::size_t part = std::min(kComparedBytes, data.size() - same);
    const std::uint64_t at = m_written + same;
    if (at + part > m_oldSize ||
        pread(m_current->Get(), m_currentPart.data(), part, static_cast<off_t>(at)) !=
            static_cast<ssize_t>(part) ||
        std::memcmp(m_currentPart.data(), data.data() + same, part) != 0) {
      // From the first change on, the text mostly stands shifted against the old one.
      m_sameSoFar = false;
      break;
    }
    same += part;
  }
  return same;
}

void TFileSave::CloseForGroup() {
  if (m_abandoned) ThrowWriteFailure();
  if (!m_replacement->CloseUnflushed()) Fail(errno);
  m_closedForGroup = true;
}

void TFileSave::Commit() {
  if (m_abandoned) ThrowWriteFailure();
  if (m_replacement) {
    if (!m_closedForGroup ? !m_replacement->Flush()
                          : !m_flushedByGroup && fsync(m_replacement->HeldDescriptor()) != 0) {
      Fail(errno);
    }
    BeforeFirstChange();
    if (!m_replacement->Commit(m_expected ? &*m_expected : nullptr)) {
      const int error = errno;
      const bool swapped = m_replacement->Swapped();
      const bool changed = m_replacement->TargetChanged();
      m_keptBackup = m_replacement->OldTextKeptAt();
      Abandon();
      if (changed) ThrowChanged(m_fileName, m_keptBackup);
      if (swapped) {
        EFCreateError failure("Cannot create file " + m_fileName, TMessageEncoding::FileName);
        failure.SetDetail("another file took the place of its new text");
        failure.SetKeptBackup(m_keptBackup);
        throw failure;
      }
      ThrowCannotCreate(m_fileName, error);
    }
    m_committed = true;
    return;
  }
  BeforeFirstChange();
  const int fd = m_file->Get();
  if (m_regularFile && m_written != m_oldSize) FlushBackup();
  if (m_regularFile && ftruncate(fd, static_cast<off_t>(m_written)) != 0) Fail(errno);
  if (m_regularFile && fsync(fd) != 0) Fail(errno);
  m_committed = true;
  const bool closed = m_file->Close();
  const int error = errno;
  m_current.reset();
  if (!closed) {
    // Without a flush the close was the last word on what the file holds.
    if (!m_regularFile) ThrowError(error);
    // Flushed, the new text is in place: the backup stays for the user to judge.
    m_warning = "closing " + m_fileName +
                " failed after its new text was flushed to disk: " + std::strerror(error);
    if (!m_backupPath.empty()) m_warning += "; its backup " + m_backupPath + " may be removed";
    return;
  }
  const std::string left = m_backupPath.empty() ? std::string() : RemoveBackup();
  if (!left.empty()) {
    m_warning = "the backup " + m_backupPath + " could not be removed: " + left +
                "; the new text is in place, and the backup may be removed";
  }
}

bool TFileSave::PutOldTextBack() noexcept {
  const int fd = m_file->Get();
  if (m_backup) {
    const TCopy copy = CopyWhole(m_backup->Get(), fd);
    if (copy.error != 0 || copy.bytes != m_oldSize) return false;
  }
  return ftruncate(fd, static_cast<off_t>(m_oldSize)) == 0 && fsync(fd) == 0;
}

void TFileSave::GiveBackReservedRoom() noexcept {
  struct stat status {};
  const int fd = m_file->Get();
  if (fstat(fd, &status) != 0 || m_reserved <= static_cast<std::uint64_t>(status.st_size)) return;
  const off_t end = status.st_size;
  // Some file systems punch no hole past the end (ext4), others cut nothing at the length the
  // file has already (tmpfs): both are asked.
  fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end,
            static_cast<off_t>(m_reserved) - end);
  ftruncate(fd, end);
}

std::string TFileSave::Abandon() noexcept {
  if (m_abandoned || m_committed) return m_keptBackup;
  m_abandoned = true;
  if (m_replacement) {
    m_replacement.reset();
    return m_keptBackup;
  }
  if (!m_file || m_file->Get() < 0) return m_keptBackup;
  const bool restored = !m_changing || !m_regularFile || PutOldTextBack();
  if (m_regularFile) GiveBackReservedRoom();
  m_file->Close();
  m_current.reset();
  // The old text stays open: the text's maker may still be reading ahead through it, and a
  // closed descriptor would fail its reads, or lead them into a file opened meanwhile.
  m_backup.reset();
  if (m_backupPath.empty()) return m_keptBackup;
  if (restored) {
    try {
      RemoveBackup();
    } catch (...) {
      // Memory for the reason is of no use here: the old text is back.
    }
  } else {
    m_keptBackup = m_backupPath;
  }
  return m_keptBackup;
}

}  // namespace vellumtrim
