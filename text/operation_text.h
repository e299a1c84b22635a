#pragma once

#include <QString>
#include <optional>
#include <string>

namespace vellumtrim {

// The bytes an operation gets for a text typed by the user: its Windows-1251 form. Throws
// EConvertError when a character has no Windows-1251 code, naming the first such character.
std::string OperationBytes(const QString& text);

// The first character of text that Windows-1251 cannot hold, or nothing when it holds all.
std::optional<char32_t> FirstCharacterWithoutWindows1251Code(const QString& text);

// A character's code point as the messages name it: "U+" and at least four hex digits.
std::string CodePointName(char32_t character);

}  // namespace vellumtrim
