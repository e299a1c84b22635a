#pragma once

#include <string>

#include "line_list.h"

namespace vellumtrim {

// Replaces the list's lines by those of the file. CR LF, a lone CR and a lone LF each end a
// line; a 0 byte ends the text; text after the last line end forms a last line. The name
// goes to the file system as the bytes given. Throws EFOpenError "Cannot open file <name>"
// (the list stays as it was) for a missing, unreadable or folder name, and EOutOfResources
// "Unable to insert a line" when the list cannot hold the text. A read that delivers fewer
// bytes than the file's size uses the bytes delivered. Special files (a FIFO, a device) are
// read for the size they report, so they never block. Reports its progress
// (work_progress.h); a cancel leaves in the list the lines read so far.
void LoadLinesFromFile(TLineList& list, const std::string& fileName);

// Writes every line followed by CR LF. A regular file is replaced atomically: the text goes
// to a temporary file beside it that is flushed to disk and renamed over it, keeping its
// permission bits and writing through a symbolic link to the file it names, so a failure
// leaves the old file as it was. Other targets (a device, a FIFO) are written directly.
// Throws EFCreateError "Cannot create file <name>" when the file cannot be created or
// replaced, and EWriteError "Stream write error" when the write falls short. Reports its
// progress and passes its point of no return (work_progress.h) just before the old file
// first changes, so a cancel before that leaves the old file as it was.
void SaveLinesToFile(const TLineList& list, const std::string& fileName);

// Writes every line followed by CR LF to an open file descriptor, from its current offset
// (standard output, say). Throws EWriteError "Stream write error" when the write falls short.
void WriteLinesToDescriptor(const TLineList& list, int fd);

}  // namespace vellumtrim
