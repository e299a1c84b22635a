#pragma once

namespace vellumtrim {

// The first CR or LF in [begin, end), or end when there is none.
const char* FindLineBreak(const char* begin, const char* end) noexcept;

}  // namespace vellumtrim
