#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/posix_file.h"

namespace vellumtrim {

// The two ways a save puts a new text into a file.
enum class TSaveMethod {
  // Into a temporary file beside the target, flushed to disk and then renamed over it
  // (TFileReplacement): a save that fails or is killed at any moment leaves the old text or
  // the new, never a mix. The file is a new one afterwards, with the old one's owner, mode,
  // extended attributes and inode flags.
  ReplaceByRename,
  // Over the target itself, from its start, once its old text is copied into a backup and
  // the room for the new text is reserved (on a file system that can reserve); then cut to
  // the new length and flushed, and the backup removed. A start of the text that the file
  // holds already is not written again. The file keeps its inode, owner,
  // mode, links, extended attributes and flags. A failure puts the old text back from the
  // backup; a kill leaves the backup (see BackupFolder).
  WriteInPlace,
};

// What the choice depends on, all found out before the old file changes.
struct TSaveConditions {
  // Found by looking at the name (through symbolic links) and its folder.
  bool exists = false;           // the name names something: a link to nothing counts
  bool regularFile = false;      // ... and it is a regular file
  bool singleLink = false;       // no other name (hard link) shows the same file
  bool writable = false;         // the user may write the file
  bool mountedOnItsOwn = false;  // the file is a mount point, which no rename can replace
  // Found by making the replacement beside it.
  bool replacementMade = false;  // the folder took the temporary file
  bool ownerKept = false;        // the replacement has the file's owner and group
  bool modeKept = false;         // ... its permission bits
  bool attributesKept = false;   // ... its extended attributes, POSIX ACLs included
  bool flagsKept = false;        // ... its inode flags ("chattr")
};

// Whether a replacement is worth making, judged by the conditions found by looking: a new
// file; or a regular file with one link that the user may write and that is not mounted on
// its own.
bool MayReplaceByRename(const TSaveConditions& conditions) noexcept;

// Replace by rename only when nobody could tell the difference: MayReplaceByRename, the
// replacement was made and, for an existing file, it keeps the owner and group, the mode, the
// extended attributes and the inode flags. Write in place otherwise (a new file is then
// created directly).
TSaveMethod ChooseSaveMethod(const TSaveConditions& conditions) noexcept;

// Where a save in place keeps the old text of a file whose folder does not take the backup
// beside it: "vellumtrim/backups" in $XDG_STATE_HOME when that is an absolute path, else in
// "~/.local/state". Nothing is created here.
std::string BackupFolder();

// The backups of each of `fileNames` that earlier saves in place left behind, killed before
// they could remove them (or unable to): their paths, beside the file and in BackupFolder(),
// in the order of their names; an empty list for a file without any. Each folder is read
// once. Nothing is removed or changed.
std::vector<std::vector<std::string>> LeftoverBackups(const std::vector<std::string>& fileNames);

// One save of a new text into a file, by the method ChooseSaveMethod picks, chosen once when
// the save is made and kept to its end. Nothing of the old file changes before the first
// Write in place, or before Commit by rename.
//
// In place over a file that holds a text, the old text is first copied whole into a backup,
// flushed before the first byte of the file changes: a new file for the user alone, beside the file
// as
// ".NAME.vellumtrim-backup-XXXXXX" (NAME cut so that the name fits) when its folder takes it,
// else in BackupFolder() under the file's whole path, its "/" written "%" (a folder that
// others could change is refused, see OpenBackupFolder). The backup must hold every byte of
// the old size before the file changes; it is read back only through the descriptor it was
// written with, so a name that somebody swaps meanwhile leads nowhere. The backup goes once
// the new text is on disk, or once the old one is back after a failure; it stays only when
// the old text could not be put back (the error then names it, see Exception::KeptBackup),
// when it cannot be removed (see Warning), or when the process is killed.
class TFileSave final {
 public:
  // Called once, just before the old file first changes: before the first byte is written
  // in place, or before the rename. What it throws abandons the save with the old file as
  // it was, and goes on to the caller.
  using TBeforeFirstChange = std::function<void()>;

  // Prepares the save of `size` bytes to fileName, which goes to the file system unchanged
  // (a symbolic link is written through). A text of unknown size is written in place
  // without a reservation. `oldTextStillRead` keeps the old text's cached pages, for a text
  // that is made from the old one while it is written. `readAs` is the status of the file
  // when its text was opened for reading, for a text made from it; else the file is taken
  // as it is found here; `readFd`, when not -1, the descriptor it is read through, from which
  // a replacement takes the file's attributes and flags. Either way, a file that another
  // writer changes (or a name that another file takes) before the rename, or before the
  // first write in place, fails the save with EFileChangedError "Cannot create file
  // <fileName>", its detail "the file changed while it was edited", with the other writer's
  // text in place and nothing of this save left. Throws EFCreateError "Cannot create file
  // <fileName>" when the file can neither be replaced nor opened for writing (an empty name,
  // a folder, a missing folder, a file the user may not write, a FIFO without a reader) or
  // when in place its old text cannot be read whole for the backup, and EWriteError "Stream
  // write error" when no backup can be made or the room for the text cannot be secured in
  // place; the old file is then byte for byte as it was. Every error of
  // a save carries the file and the system's reason as its detail (Exception::Detail).
  TFileSave(const std::string& fileName, std::optional<std::uint64_t> size,
            TBeforeFirstChange beforeFirstChange = {}, bool oldTextStillRead = false,
            const struct stat* readAs = nullptr, int readFd = -1);
  TFileSave(const TFileSave&) = delete;
  TFileSave& operator=(const TFileSave&) = delete;
  // Abandons a save that was not committed (see Abandon).
  ~TFileSave();

  TSaveMethod Method() const noexcept { return m_method; }
  // Whether the save writes into the very file `status` describes (its device and inode):
  // true in place over that file, false by rename.
  bool WritesInPlaceInto(const struct stat& status) const noexcept;
  // In place over a file that holds a text: a descriptor of the backup, open for reading at
  // its start, from which the old text can be read while the file is written, open until the
  // save is destroyed (an abandoned one too); else -1.
  int OldText() const noexcept { return m_oldText ? m_oldText->Get() : -1; }

  // Writes the next part of the text. Throws EWriteError "Stream write error" when the
  // write falls short; in place the old text is then put back first (see Abandon).
  void Write(std::string_view data);

  // Ends the save: in place, cuts the file to the bytes written, flushes it to disk and
  // removes the backup (see Warning for when it cannot); by rename, flushes the replacement
  // (unless its group did) and renames it over the file. Throws EWriteError "Stream write error"
  // when the cut or the flush fails (in place the old text is then put back) and EFCreateError when
  // the rename fails or finds another file at the temporary name (see TFileReplacement::Commit),
  // with the old text in place, or named as the kept backup when the names could not be exchanged
  // back.
  void Commit();

  // By rename: ends the writing of the text without flushing it, for a group of saves that
  // takes their texts to disk at once and then commits each (save_group.h). Throws as Commit
  // does when the close fails, the save abandoned.
  void CloseForGroup();
  // After CloseForGroup: the new text's descriptor, for the group's flush; its file system;
  // the folder its rename changes; and that the group flushed it, so that Commit need not.
  int GroupDescriptor() const noexcept { return m_replacement->HeldDescriptor(); }
  dev_t GroupDevice() const noexcept { return m_replacement->Device(); }
  std::string GroupFolder() const { return m_replacement->Folder(); }
  void FlushedByGroup() noexcept { m_flushedByGroup = true; }
  // The bytes written so far.
  std::uint64_t Written() const noexcept { return m_written; }

  // Throws the error of the Write that failed, with the old text put back; for a text whose
  // writer reported a short write.
  [[noreturn]] void ThrowWriteFailure();

  // Gives up a save that is not committed, leaving the old file as it was: by rename, the
  // replacement goes; in place, once the file has changed, the old text is copied back from
  // the backup, cut to its length and flushed. Either way the room reserved past the file's
  // end is given back. Returns the backup's path when the old text could not be put back and
  // the backup stays; empty otherwise. Done once; later calls return the same.
  std::string Abandon() noexcept;

  // After a Commit in place: what the user should know although the new text is in place (a
  // backup that could not be removed, a close that failed after the flush); else empty.
  const std::string& Warning() const noexcept { return m_warning; }

 private:
  void BeginInPlace(std::optional<std::uint64_t> size);
  void MakeBackup(const std::string& target);
  void FlushBackup();
  std::string RemoveBackup();
  bool PutOldTextBack() noexcept;
  void GiveBackReservedRoom() noexcept;
  void BeforeFirstChange();
  bool StillAsExpected() const noexcept;
  std::size_t UnchangedStart(std::string_view data) noexcept;
  [[noreturn]] void FailChanged();
  [[noreturn]] void Fail(int error);
  [[noreturn]] void ThrowError(int error);

  std::string m_fileName;
  TBeforeFirstChange m_beforeFirstChange;
  // The regular file being replaced, as it must still be when it first changes.
  std::optional<TFileIdentity> m_expected;
  TSaveMethod m_method = TSaveMethod::WriteInPlace;
  std::unique_ptr<TFileReplacement> m_replacement;  // by rename
  std::optional<TFileDescriptor> m_file;            // in place
  std::optional<TFileDescriptor> m_backup;          // in place over a text: written, read back
  std::optional<TFileDescriptor> m_oldText;         // ... and read by the text's maker
  std::optional<TFileDescriptor> m_current;         // in place: the file, read
  std::vector<char> m_currentPart;                  // ... a part of it at a time
  bool m_sameSoFar = true;                          // ... as long as the text is its old one
  std::optional<TFileDescriptor> m_backupFolder;    // ... created in, and removed from
  std::string m_backupName;
  std::string m_backupPath;
  dev_t m_backupDevice = 0;
  // The backup is flushed just before the file first changes, not as it is made: a save that
  // leaves the file as it was (a copy over itself, an edit that changes nothing) never waits
  // for it, and the file holds the old text itself until then.
  bool m_backupOnDisk = true;
  std::string m_backupFailure;  // ... and why it could not be
  ino_t m_backupInode = 0;
  std::string m_keptBackup;
  std::string m_warning;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  std::uint64_t m_oldSize = 0;
  std::uint64_t m_reserved = 0;
  bool m_regularFile = false;
  bool m_changing = false;
  bool m_committed = false;
  bool m_abandoned = false;
  bool m_changedByOther = false;
  bool m_closedForGroup = false;
  bool m_flushedByGroup = false;
  int m_failure = 0;  // the errno of the write that failed
  std::uint64_t m_written = 0;
};

}  // namespace vellumtrim
