#pragma once

#include <string>

namespace vellumtrim {

// A character's code point as the messages name it: "U+" and at least four hex digits.
std::string CodePointName(char32_t character);

}  // namespace vellumtrim
