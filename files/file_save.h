#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/posix_file.h"

namespace vellumtrim {

// The two ways a save puts a new text into a file.
enum class TSaveMethod {
  // Into a temporary file beside the target, flushed to disk and then renamed over it
  // (TFileReplacement): a save that fails or is killed at any moment leaves the old text or
  // the new, never a mix. The file is a new one afterwards, with the old one's owner, mode
  // and extended attributes.
  ReplaceByRename,
  // Over the target itself, from its start, once the room for the new text is reserved (on
  // a file system that can reserve); then cut to the new length and flushed. The file keeps
  // its inode, owner, mode, links and extended attributes; a failure or a kill after the
  // first byte leaves a mix.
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
};

// Whether a replacement is worth making, judged by the conditions found by looking: a new
// file; or a regular file with one link that the user may write and that is not mounted on
// its own.
bool MayReplaceByRename(const TSaveConditions& conditions) noexcept;

// Replace by rename only when nobody could tell the difference: MayReplaceByRename, the
// replacement was made and, for an existing file, it keeps the owner and group, the mode and
// the extended attributes. Write in place otherwise (a new file is then created directly).
TSaveMethod ChooseSaveMethod(const TSaveConditions& conditions) noexcept;

// One save of a new text, of a known length or not, into a file, by the method
// ChooseSaveMethod picks. Nothing of the old file changes before the first Write in place, or
// before Commit by rename.
class TFileSave final {
 public:
  // Called once, just before the old file first changes: before the first byte is written
  // in place, or before the rename. What it throws abandons the save with the old file as
  // it was, and goes on to the caller.
  using TBeforeFirstChange = std::function<void()>;

  // Prepares the save of `size` bytes to fileName, which goes to the file system unchanged
  // (a symbolic link is written through). A text of unknown size is written in place
  // without a reservation. `oldTextStillRead` keeps the old text's cached pages, for a text
  // that is made from the old one while it is written. Throws EFCreateError "Cannot create file
  // <fileName>" when the file can neither be replaced nor opened for writing (an empty name,
  // a folder, a missing folder, a file the user may not write, a FIFO without a reader), and
  // EWriteError "Stream write error" when the room for the text cannot be secured in place;
  // the old file is then byte for byte as it was.
  TFileSave(const std::string& fileName, std::optional<std::uint64_t> size,
            TBeforeFirstChange beforeFirstChange = {}, bool oldTextStillRead = false);
  TFileSave(const TFileSave&) = delete;
  TFileSave& operator=(const TFileSave&) = delete;
  ~TFileSave();

  TSaveMethod Method() const noexcept { return m_method; }

  // Writes the next part of the text. Throws EWriteError "Stream write error" when the
  // write falls short.
  void Write(std::string_view data);

  // Ends the save: in place, cuts the file to the bytes written and flushes it to disk; by
  // rename, flushes the replacement and renames it over the file. Throws EWriteError
  // "Stream write error" when flushing fails and EFCreateError when the rename fails. A save
  // destroyed without Commit removes its replacement; one in place keeps what was written.
  void Commit();

 private:
  void BeginInPlace(std::optional<std::uint64_t> size);
  void BeforeFirstChange();

  std::string m_fileName;
  TBeforeFirstChange m_beforeFirstChange;
  TSaveMethod m_method = TSaveMethod::WriteInPlace;
  std::unique_ptr<TFileReplacement> m_replacement;  // by rename
  std::optional<TFileDescriptor> m_file;            // in place
  bool m_regularFile = false;
  bool m_changing = false;
  std::uint64_t m_written = 0;
};

}  // namespace vellumtrim
