#pragma once

#include <string>

namespace vellumtrim {

// Opens `folder`, the folder where a save in place keeps the backups it cannot put beside
// their files, for creating backups in (CreateBackupIn): a descriptor of it, or -1 with the
// reason in `problem`. The folders on its way are looked at as they are opened, from "/" on:
// each must belong to the user or to root, and none may be writable by others (but a folder
// of root's with the sticky bit, as /tmp). The last two ("vellumtrim/backups") are created
// for the user alone when missing, and must belong to the user; one that others may still
// read or enter is closed to them. So nobody else can list, swap or remove what is kept there.
int OpenBackupFolder(const std::string& folder, std::string& problem);

// Creates a new file for the user alone (mode 0600) in the folder open as `folderFd`, named
// `stem` followed by six random letters, never one that exists already: its descriptor, open
// for reading and writing, with its name in `name`; or -1 with errno.
int CreateBackupIn(int folderFd, const std::string& stem, std::string& name);

}  // namespace vellumtrim
