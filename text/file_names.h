#pragma once

#include <QString>
#include <string>

namespace vellumtrim {

// File names are the file system's bytes; on screen (dialogs, path fields, messages) they are
// shown in the locale's encoding, and what the user types there goes back the same way.
QString FileNameText(const std::string& fileName);
std::string FileNameBytes(const QString& text);

}  // namespace vellumtrim
