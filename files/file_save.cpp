#include "files/file_save.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/errors.h"

namespace vellumtrim {
namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& fileName) {
  throw EFCreateError("Cannot create file " + fileName, TMessageEncoding::FileName);
}

[[noreturn]] void ThrowWriteError() { throw EWriteError("Stream write error"); }

bool IsMountPoint(const std::string& path) {
  struct statx status {};
  return statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &status) == 0 &&
         (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The conditions that looking at the name and at the file it leads to (`target`) tells;
// `status` receives the file's status.
TSaveConditions LookAt(const std::string& fileName, const std::string& target,
                       struct stat& status) {
  TSaveConditions conditions;
  struct stat name {};
  conditions.exists = lstat(fileName.c_str(), &name) == 0;
  if (!conditions.exists || stat(target.c_str(), &status) != 0) return conditions;
  conditions.regularFile = S_ISREG(status.st_mode);
  conditions.singleLink = status.st_nlink == 1;
  conditions.writable = access(target.c_str(), W_OK) == 0;
  conditions.mountedOnItsOwn = IsMountPoint(target);
  return conditions;
}

// Secures the blocks for a text of `size` bytes from the file's start before its first byte
// is written, so that a full disk, a quota or a file size limit stops the save while the old
// text is still whole. The file keeps its length meanwhile: a reader sees nothing change.
// False when the room is not there.
bool ReserveRoom(int fd, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return false;
  // The kernel checks the file size limit only where the length changes, so it is done here.
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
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

}  // namespace

bool MayReplaceByRename(const TSaveConditions& conditions) noexcept {
  if (!conditions.exists) return true;
  return conditions.regularFile && conditions.singleLink && conditions.writable &&
         !conditions.mountedOnItsOwn;
}

TSaveMethod ChooseSaveMethod(const TSaveConditions& conditions) noexcept {
  const bool keepsEverything = !conditions.exists || (conditions.ownerKept && conditions.modeKept &&
                                                      conditions.attributesKept);
  return MayReplaceByRename(conditions) && conditions.replacementMade && keepsEverything
             ? TSaveMethod::ReplaceByRename
             : TSaveMethod::WriteInPlace;
}

TFileSave::TFileSave(const std::string& fileName, std::optional<std::uint64_t> size,
                     TBeforeFirstChange beforeFirstChange, bool oldTextStillRead)
    : m_fileName(fileName), m_beforeFirstChange(std::move(beforeFirstChange)) {
  if (fileName.empty()) ThrowCannotCreate(fileName);
  const std::string target = ResolveLinkTarget(fileName);
  struct stat status {};
  TSaveConditions conditions = LookAt(fileName, target, status);
  if (MayReplaceByRename(conditions)) {
    auto replacement =
        std::make_unique<TFileReplacement>(target, conditions.exists ? &status : nullptr);
    conditions.replacementMade = replacement->IsOpen();
    conditions.ownerKept = replacement->KeepsOwner();
    conditions.modeKept = replacement->KeepsMode();
    conditions.attributesKept = replacement->KeepsAttributes();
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

TFileSave::~TFileSave() = default;

void TFileSave::BeginInPlace(std::optional<std::uint64_t> size) {
  // Non-blocking, so that a FIFO without a reader fails instead of hanging.
  const int fd = open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) ThrowCannotCreate(m_fileName);
  m_file.emplace(fd);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat status {};
  m_regularFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (!m_regularFile || !size || *size == 0) return;
  if (!ReserveRoom(fd, *size)) ThrowWriteError();
}

void TFileSave::BeforeFirstChange() {
  if (m_changing) return;
  if (m_beforeFirstChange) m_beforeFirstChange();
  m_changing = true;
}

void TFileSave::Write(std::string_view data) {
  if (data.empty()) return;
  if (m_replacement) {
    if (!m_replacement->Write(data)) ThrowWriteError();
    return;
  }
  BeforeFirstChange();
  const int fd = m_file->Get();
  if (!WriteAll(fd, data)) ThrowWriteError();
  if (m_regularFile) {
    // The disk takes the text while the next part is made, so that the closing flush has
    // little left to wait for. A failure here only loses that overlap.
    sync_file_range(fd, static_cast<off_t>(m_written), static_cast<off_t>(data.size()),
                    SYNC_FILE_RANGE_WRITE);
  }
  m_written += data.size();
}

void TFileSave::Commit() {
  if (m_replacement) {
    if (!m_replacement->Flush()) ThrowWriteError();
    BeforeFirstChange();
    if (!m_replacement->Commit()) ThrowCannotCreate(m_fileName);
    return;
  }
  BeforeFirstChange();
  const int fd = m_file->Get();
  if (m_regularFile && (ftruncate(fd, static_cast<off_t>(m_written)) != 0 || fsync(fd) != 0)) {
    ThrowWriteError();
  }
  if (!m_file->Close()) ThrowWriteError();
}

}  // namespace vellumtrim
