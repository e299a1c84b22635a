#pragma once

#include <stdexcept>
#include <string>

namespace vellumtrim {

// The Windows-1251 bytes of an operation's text typed in the locale's encoding (UTF-8 on
// these systems), converted as the window converts its fields. Throws
// std::invalid_argument, with a message for the user, when the text is not in the
// locale's encoding or holds a character that Windows-1251 cannot hold; the message names
// that character itself and its code point.
std::string Windows1251FromLocale(const std::string& text);

}  // namespace vellumtrim
