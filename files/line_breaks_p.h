#pragma once

namespace vellumtrim {

// The first CR, LF or 0 byte in [begin, end), or end when there is none: where a line
// ends, or the text.
const char* FindLineBreak(const char* begin, const char* end) noexcept;

}  // namespace vellumtrim
