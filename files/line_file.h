#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "files/encoding_judge.h"
#include "files/file_save.h"
#include "files/text_form.h"
#include "files/transcoder.h"

namespace vellumtrim {

// Replaces the list's lines by those of the file. CR LF, a lone CR and a lone LF each end a
// line; a 0 byte ends the text; text after the last line end forms a last line. The name
// goes to the file system as the bytes given. Throws EFOpenError "Cannot open file <name>",
// with the system's reason as its detail (the list stays as it was), for a missing,
// unreadable or folder name and for a read that fails, and EOutOfResources "Unable to insert
// a line" when the list cannot hold the text. A read that delivers fewer bytes than the
// file's size without an error uses the bytes delivered. Special files (a FIFO, a device) are
// read for the size they report, so they never block. Reports its progress
// (core/work_progress.h); a cancel leaves the list as it was while the file is read, and
// with the lines split so far after that.
void LoadLinesFromFile(TLineList& list, const std::string& fileName);

struct TLoadOptions {
  // How the file's bytes are read: as single-byte text, as UTF-8 (whose byte order mark at
  // the start is no part of the first line), as UTF-16 (converted to UTF-8 lines, its mark
  // set aside); none: as TEncodingJudge finds the whole file.
  std::optional<TByteForm> form = TByteForm::SingleByte;
  // Converts a file read as UTF-16.
  TMakeTranscoder transcoder;
};

// A file as it stands on disk, to tell whether it has changed since: its device and inode,
// its size and the time it was last written.
struct TFileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t writtenSeconds = 0;
  std::int64_t writtenNanoseconds = 0;
  bool operator==(const TFileState&) const = default;
};

// The state of the file at `fileName` now, links followed; nothing when it cannot be told.
std::optional<TFileState> FileStateOf(const std::string& fileName);

// What a load found out about the file beyond its lines.
struct TLoadedForm {
  TLineBreak lineBreak = TLineBreak::CrLf;  // the break most lines ended with
  bool byteOrderMark = false;               // set aside
  TByteForm form = TByteForm::SingleByte;   // as the options gave it, or as judged
  // The 0 byte (the 0 code unit of UTF-16) that ended the text before the file's end: its
  // offset in the file and the bytes after it, which the lines do not hold.
  std::optional<std::uint64_t> zeroAt;
  std::uint64_t bytesAfterZero = 0;
  // The file's 0 bytes fall on every other byte, as in UTF-16 (TEncodingJudge).
  bool zerosLookLikeUtf16 = false;
  // The file as it was when it was opened for the load.
  std::optional<TFileState> state;
};

// LoadLinesFromFile, with the same errors, telling the file's form as well: among it, where a 0
// byte ended the text before the file's end, for the caller to tell (what follows it is read
// through for the judge and the count, not held). The file is read as the batch's stream reads
// it (files/text_reader.h): on the reader's threads, straight into the list's text where that is
// the file's bytes; a file to be judged is judged whole first. A file read as UTF-16 is converted
// up to its first 0 code unit as it is read, and its lines loaded as UTF-8; one that holds no
// UTF-16 (a lone surrogate, an odd byte at its end) fails with EFOpenError "Cannot open file
// <name>", as a save could not give it back.
TLoadedForm LoadLinesAndForm(TLineList& list, const std::string& fileName,
                             const TLoadOptions& options);
// Told the first lines of a file (up to a few hundred) as soon as they are split while the rest
// is still read, on the loading thread, with the form of the text read so far. The views are
// valid during the call only. What it throws fails the load.
using TFirstLinesSeen =
    std::function<void(const std::vector<std::string_view>& lines, const TLoadedForm& form)>;

// The same, telling the form in `form` as soon as it is known: a load that fails once it has
// changed the list (with the lines split so far) has told the encoding and the mark. A file
// read in more than one piece tells its first lines to firstLinesSeen, when given, once.
void LoadLinesAndForm(TLineList& list, const std::string& fileName, const TLoadOptions& options,
                      TLoadedForm& form, const TFirstLinesSeen& firstLinesSeen = {});

// Writes every line followed by CR LF, by the method TFileSave picks for the file: a
// temporary file beside it, flushed to disk and renamed over it, where nobody could tell
// the difference; else over the file itself, once the room for the text is secured. Either
// way the file keeps its owner, permission bits, links and extended attributes, a symbolic
// link is written through, and a failure before the first change leaves the old file as it
// was. beforeFirstChange, when given, runs once just before the old file first changes (see
// TFileSave). Throws EFCreateError "Cannot create file <name>" when the file cannot be
// created or replaced, and EWriteError "Stream write error" when there is no room for the
// text or its backup, or the write, the cut or the flush fails; the old file is then as it
// was, or its old text is in the backup that the error names (Exception::KeptBackup). Reports its
// progress and passes its point of no return (core/work_progress.h) just before the old file first
// changes, so a cancel before that leaves the old file as it was. Returns what the user should
// know although the save succeeded (TFileSave::Warning): empty mostly.
std::string SaveLinesToFile(const TLineList& list, const std::string& fileName,
                            const TFileSave::TBeforeFirstChange& beforeFirstChange = {});

// How a save writes the lines: the break after each, the form of the bytes and its byte
// order mark in front (not in front of an empty list, which is always a file of 0 bytes).
// UTF-16 is converted from the UTF-8 lines by the transcoder.
struct TSaveForm {
  TLineBreak lineBreak = TLineBreak::CrLf;
  bool byteOrderMark = false;
  TByteForm form = TByteForm::SingleByte;
  TMakeTranscoder transcoder;
};

// SaveLinesToFile in the given form, with the same ways of writing and the same errors.
std::string SaveLinesToFile(const TLineList& list, const std::string& fileName,
                            const TSaveForm& form,
                            const TFileSave::TBeforeFirstChange& beforeFirstChange = {});

// Where a save puts its bytes, in order.
class TByteWriter {
 public:
  // False when the file took fewer bytes (a full disk): the save has failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Whether all that was written goes unseen when the text then fails: a new file that only
  // replaces the old one once it is whole. A text that may turn out cut can then find out
  // while it writes rather than read its input once more first.
  virtual bool DropsAllOnFailure() const noexcept { return false; }

 protected:
  ~TByteWriter() = default;
};

// The bytes of a save, made while they are written (the lines of a list, or of a stream).
class TSaveText {
 public:
  // Writes the whole text to out, in order; false when a write fell short.
  virtual bool WriteTo(TByteWriter& out) = 0;
  // Whether the text is read from the very file it replaces while it is written, so that
  // the old content is still of use until the end.
  virtual bool ReadsTheFileItReplaces() const noexcept { return false; }
  // The text's length in bytes when it is known before it is written; a save in place
  // secures the room for a text of known length before it changes the file.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }

 protected:
  ~TSaveText() = default;
};

// SaveLinesToFile for any text: the same ways of writing and the same errors. An error that
// the text throws while it is written leaves the file as a write that falls short does.
// WriteTextToDescriptor writes to an open file descriptor from its current offset
// (standard output, say) and throws EWriteError "Stream write error" when a write falls
// short.
std::string SaveTextToFile(TSaveText& text, const std::string& fileName,
                           const TFileSave::TBeforeFirstChange& beforeFirstChange = {});
void WriteTextToDescriptor(TSaveText& text, int fd);

// SaveTextToFile through a save made beforehand, for a caller that asks the save how it
// writes before the text is made (see TFileSave::OldText). An error of the text or of the
// save leaves the file as it was, or names the backup that keeps its old text. Returns the
// save's warning.
std::string SaveTextTo(TFileSave& save, TSaveText& text);

// SaveTextTo for a save by rename up to its commit: the text written and the save closed for
// its group (TFileSave::CloseForGroup, save_group.h), which commits it. The same errors.
void WriteTextForGroup(TFileSave& save, TSaveText& text);

}  // namespace vellumtrim
