#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors.h"

namespace vellumtrim {

// The bounds of a TLineList, shared by its files: indices are 32-bit, and so are lengths.
inline constexpr std::size_t kMaxLines = INT32_MAX;
inline constexpr std::size_t kMaxLineLength = INT32_MAX;
// The first table of a list that grows line by line.
inline constexpr std::size_t kFirstLineCapacity = 4096;

[[noreturn]] inline void ThrowUnableToInsert() { throw EOutOfResources(kUnableToInsertLine); }

}  // namespace vellumtrim
