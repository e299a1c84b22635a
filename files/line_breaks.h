#pragma once

#include <cstdint>

namespace vellumtrim {

// The first CR, LF or 0 byte in [begin, end), or end when there is none: where a line
// ends, or the text.
const char* FindLineBreak(const char* begin, const char* end) noexcept;

// The first byte in [begin, end), where a line starts, that ends a line other than as the
// first byte of CR LF, or that ends the text: an LF without a CR before it, a CR without an
// LF after it (a CR at end - 1 too: what follows is unknown), or a 0 byte. end when there is
// none, so that everything before the line it returns is lines that end in CR LF.
const char* FindOddLineBreak(const char* begin, const char* end) noexcept;

// How many CRs and LFs [begin, end) holds, and how many of its CRs an LF follows within it.
struct TBreakBytes {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  std::uint64_t crLfs = 0;
};
TBreakBytes CountBreakBytes(const char* begin, const char* end) noexcept;

}  // namespace vellumtrim
