#pragma once

#include <QString>
#include <string>

namespace vellumtrim {

// The bytes an operation gets for a text typed by the user: its Windows-1251 form. Throws
// EConvertError when a character has no Windows-1251 code, naming the first such character.
std::string OperationBytes(const QString& text);

}  // namespace vellumtrim
