#pragma once

#include <string>

#include "file_save.h"
#include "line_list.h"

namespace vellumtrim {

// Replaces the list's lines by those of the file. CR LF, a lone CR and a lone LF each end a
// line; a 0 byte ends the text; text after the last line end forms a last line. The name
// goes to the file system as the bytes given. Throws EFOpenError "Cannot open file <name>"
// (the list stays as it was) for a missing, unreadable or folder name, and EOutOfResources
// "Unable to insert a line" when the list cannot hold the text. A read that delivers fewer
// bytes than the file's size uses the bytes delivered. Special files (a FIFO, a device) are
// read for the size they report, so they never block.
void LoadLinesFromFile(TLineList& list, const std::string& fileName);

// Writes every line followed by CR LF, by the method TFileSave picks for the file: a
// temporary file beside it, flushed to disk and renamed over it, where nobody could tell
// the difference; else over the file itself, once the room for the text is secured. Either
// way the file keeps its owner, permission bits, links and extended attributes, a symbolic
// link is written through, and a failure before the first change leaves the old file as it
// was. beforeFirstChange, when given, runs once just before the old file first changes (see
// TFileSave). Throws EFCreateError "Cannot create file <name>" when the file cannot be
// created or replaced, and EWriteError "Stream write error" when there is no room for the
// text or the write falls short.
void SaveLinesToFile(const TLineList& list, const std::string& fileName,
                     const TFileSave::TBeforeFirstChange& beforeFirstChange = {});

// Writes every line followed by CR LF to an open file descriptor, from its current offset
// (standard output, say). Throws EWriteError "Stream write error" when the write falls short.
void WriteLinesToDescriptor(const TLineList& list, int fd);

}  // namespace vellumtrim
