#pragma once

#include <cstdint>

namespace vellumtrim {

// How many more bytes of memory this process may take before something fails or the system
// starts to kill: the least of what the machine has available (MemAvailable), what its
// limits of address space and data leave (RLIMIT_AS, RLIMIT_DATA) and what its control
// group leaves (memory.max or memory.limit_in_bytes, at each level up; its file cache counts
// as free). Read afresh each time: others take memory meanwhile.
std::uint64_t MemoryLeftToTake() noexcept;

}  // namespace vellumtrim
