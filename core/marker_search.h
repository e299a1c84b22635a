#pragma once

#include <cstddef>
#include <string_view>

namespace vellumtrim {

// 0-based offset of the leftmost occurrence of marker in text, or npos when it is absent or
// marker is empty. The same answer as text.find(marker) for a non-empty marker, but fast on
// markers whose first byte is common (" шт" starts with a blank): it filters candidates by
// the first and the last byte of the marker, 16 or 32 positions at a time.
std::size_t FindMarker(std::string_view text, std::string_view marker) noexcept;

}  // namespace vellumtrim
