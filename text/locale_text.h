#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumtrim {

// Texts of the command line and the terminal, which come and go in the locale's encoding
// (UTF-8 on these systems).

// The Windows-1251 bytes of an operation's text typed in the locale's encoding, converted
// as the window converts its fields. Throws std::invalid_argument, with a message for the
// user, when the text is not in the locale's encoding or holds a character that
// Windows-1251 cannot hold; the message names that character itself and its code point.
std::string Windows1251FromLocale(const std::string& text);

// The UTF-8 bytes of an operation's text typed in the locale's encoding. Throws
// std::invalid_argument, with a message for the user, when the text is not in the locale's
// encoding.
std::string Utf8FromLocale(const std::string& text);

struct TEncoding;

// The bytes of an operation's text typed in the locale's encoding, in the given encoding, as
// the window converts its fields. Throws std::invalid_argument, with a message for the user,
// when the text is not in the locale's encoding or holds a character that the encoding
// cannot hold; the message names that character itself and its code point.
std::string BytesFromLocale(const TEncoding& encoding, const std::string& text);

// Whether bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// Windows-1251 bytes as UTF-8, for the terminal.
std::string Utf8FromWindows1251(std::string_view bytes);

}  // namespace vellumtrim
