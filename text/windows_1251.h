#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vellumtrim {

// Lines, and the messages that quote them, are Windows-1251 bytes; each of the 256 byte
// values has a character.
QString DecodeWindows1251(std::string_view bytes);

// Lines read as UTF-8: each character as utf8_characters.h finds it, a byte that begins no
// valid sequence shown as U+FFFD, so that the text shows as many characters as the line
// counts.
QString DecodeUtf8Line(std::string_view bytes);

// The UTF-8 bytes of a text; every character has them.
std::string EncodeUtf8(const QString& text);

// The Windows-1251 bytes of a text. A character that Windows-1251 cannot hold is replaced by
// the converter's substitute byte and sets *lossless to false (when given).
std::string EncodeWindows1251(const QString& text, bool* lossless = nullptr);

}  // namespace vellumtrim
