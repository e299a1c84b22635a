#pragma once

#include <string>

namespace vellumtrim {

// Small file-system calls of the address conversion whose failures are deliberately
// ignored: the run goes on, and what went wrong shows in a later step (a load or save error).
// Names are the file system's bytes, handed over unchanged; a relative name resolves against
// the process's current folder at the time of the call.

// Removes the file `fileName`. A missing file, or one that cannot be removed, is no error.
// Only files go: a folder of that name stays, even an empty one.
void DeleteFileQuietly(const std::string& fileName);

// Makes `folder` the process's current folder, for the rest of the process's life. An empty
// name, a missing folder or one that cannot be entered leave the current folder as it was.
void SetCurrentFolderQuietly(const std::string& folder);

// The process's current folder as an absolute name, or empty when it cannot be told (it was
// removed, say).
std::string CurrentFolder();

// `fileName` up to and including its last "/"; empty when it holds none.
std::string FolderPart(const std::string& fileName);

}  // namespace vellumtrim
