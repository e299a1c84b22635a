#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {

// Owns an open file descriptor and closes it on every path.
class TFileDescriptor final {
 public:
  explicit TFileDescriptor(int fd) : m_fd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Close(); }

  int Get() const noexcept { return m_fd; }
  // False when the close reports an error (a late write failure of some file systems).
  bool Close() noexcept;

 private:
  int m_fd;
};

// Makes the signals of a write that cannot go on fail the write instead, so that it is
// reported and nothing is lost: SIGXFSZ (a file size limit) and SIGPIPE (a pipe or FIFO
// whose reader has gone). For a program that keeps unsaved work, like the window.
void IgnoreSignalsOfFailedWrites() noexcept;

// Writes all of data, retrying interrupted and partial writes; false when it falls short,
// with errno telling why (ENOSPC for a write that took nothing).
bool WriteAll(int fd, std::string_view data) noexcept;

// Reads the bytes [from, to) of the file open as fd, or up to its end where it ends before,
// a MiB at a time into one buffer, handing each piece to take until it returns false.
// Retries interrupted reads. Throws EReadError "Stream read error", with the system's reason
// as its detail, when a read fails.
void ReadPieces(int fd, std::uint64_t from, std::uint64_t to,
                const std::function<bool(std::string_view)>& take);

// The inode flags (FS_IOC_GETFLAGS) that a file's owner may set and that say how the file
// is to be treated ("chattr +d +A" and the like), as opposed to flags that tell how the file
// system stores it. 0 for a file system without flags.
unsigned InodeFlagsOf(int fd) noexcept;
// Gives the file open as `to` the flags of InodeFlagsOf(from); false when it does not then
// hold them (a file system that takes fewer flags, or a flag that only root may set).
bool CopyInodeFlags(int from, int to) noexcept;

// Which file a name showed and which version of its text: the file (device and inode) and
// what changes with every write to it (size, modification and change times).
struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  static TFileIdentity Of(const struct stat& status) noexcept;
  bool SameFile(const struct stat& status) const noexcept;
  // SameFile, with the same size and modification time: what a rename of the file (which
  // sets its change time) leaves as it was.
  bool SameText(const struct stat& status) const noexcept;
  // SameText, with the same change time as well.
  bool Unchanged(const struct stat& status) const noexcept;
};

// The file that a write to `path` should replace: a symbolic link's final target, so that a
// linked file stays linked; `path` itself when it names no existing file.
std::string ResolveLinkTarget(const std::string& path);

// A new version of a file, written to a temporary file beside it and renamed over it only
// once complete and on disk, so that a failure at any point, or the process being killed,
// leaves the old file as it was (a killed process may leave the temporary file behind). The
// temporary file is removed unless the replacement is committed. This is one of the two
// ways a save goes (file_save.h).
class TFileReplacement final {
 public:
  // Begins the replacement: creates the temporary file beside `target`, named
  // ".vellumtrim-XXXXXX" so that it fits beside a name of any legal length. For an existing
  // file (`existing`, its status) it takes that file's owner and group, extended attributes
  // and permission bits as far as the user may; a new file (nullptr) gets the permission
  // bits the umask gives. `existingFd`, when not -1, is a descriptor of that very file, which
  // the attributes and flags are read through instead of opening it again.
  TFileReplacement(const std::string& target, const struct stat* existing, int existingFd = -1);
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  ~TFileReplacement();

  // False when the temporary file could not be created.
  bool IsOpen() const noexcept { return m_file.Get() >= 0; }
  int Descriptor() const noexcept { return m_file.Get(); }

  // Whether the replacement carries the existing file's owner and group, its permission
  // bits, its extended attributes and its inode flags; all true for a new file, all false
  // when not open.
  bool KeepsOwner() const noexcept { return m_keepsOwner; }
  bool KeepsMode() const noexcept { return m_keepsMode; }
  bool KeepsAttributes() const noexcept { return m_keepsAttributes; }
  bool KeepsFlags() const noexcept { return m_keepsFlags; }

  // Appends data and starts writing it to disk at once, so that Flush has little left to
  // wait for; false when the write falls short. Here and below errno tells why.
  bool Write(std::string_view data) noexcept;
  // Flushes what was written to disk and closes the file; false when that fails.
  bool Flush() noexcept { return Close(/*toDisk=*/true); }
  // Closes the file without flushing it, for a group of saves that takes them all to disk at
  // once (save_group.h) and then flushes through HeldDescriptor what that could not; false
  // when the close fails.
  bool CloseUnflushed() noexcept { return Close(/*toDisk=*/false); }
  // From Flush or CloseUnflushed on: a descriptor of the file written here, open until the
  // replacement ends.
  int HeldDescriptor() const noexcept { return m_held ? m_held->Get() : -1; }
  // The folder the file is renamed in, as given ("." for a name without one), and the file
  // system it is on.
  std::string Folder() const;
  dev_t Device() const noexcept { return m_device; }
  // Renames the flushed file over the target, which must still be the file `expected`
  // describes, unchanged (a new file when null: nothing may have taken its name since).
  // The two names are exchanged, so that the old file stays at hand until both are seen to
  // be right: the target shows the file written here, and the old file (now at the temporary
  // name) holds the text it held. Else they are exchanged back and Commit fails (see Swapped
  // and TargetChanged). A file system that cannot exchange names gets the file through a
  // folder of the user's alone, where nobody else can swap it. False when that fails, with
  // the target as it was. The rename is the moment the target changes, from the old text to
  // the new one at once.
  bool Commit(const TFileIdentity* expected) noexcept;
  // Whether Commit found another file in place of the one written here, given its name by
  // someone who may change the folder: that file is neither renamed over the target nor
  // removed.
  bool Swapped() const noexcept { return m_swapped; }
  // Whether Commit found the target changed by another writer, or a file at its name where
  // there was none: that file stays as it is.
  bool TargetChanged() const noexcept { return m_targetChanged; }
  // Where the old text stays when it could not be put back at the target's name after a
  // failed Commit; empty mostly.
  const std::string& OldTextKeptAt() const noexcept { return m_oldTextKeptAt; }

 private:
  // `made`: the status of the file just created.
  void TakeOver(const std::string& target, const struct stat& existing, int existingFd,
                struct stat made);
  bool Close(bool toDisk) noexcept;
  bool StillNamed() const noexcept;
  bool Shows(int folderFd, const char* name) const noexcept;
  bool CommitByExchange(const TFileIdentity& expected) noexcept;
  bool CommitThroughPrivateFolder(const TFileIdentity* expected) noexcept;

  std::string m_target;
  std::string m_temporary;
  TFileDescriptor m_file;
  std::optional<TFileDescriptor> m_held;  // from Flush on
  std::string m_oldTextKeptAt;
  mode_t m_mode = 0;
  std::size_t m_written = 0;
  bool m_goingToDisk = false;  // the text written so far is on its way to disk
  bool m_keepsOwner = false;
  bool m_keepsMode = false;
  bool m_keepsAttributes = false;
  bool m_keepsFlags = false;
  bool m_committed = false;
  bool m_swapped = false;
  bool m_targetChanged = false;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

}  // namespace vellumtrim
