#pragma once

#include <cstddef>

namespace vellumtrim {

// Anonymous memory in 2 MiB-aligned mappings that the kernel may back with huge pages.
// On these machines the first touch of a fresh 4 KiB page costs far more than copying it,
// so every big buffer of the program (a file's text, the line table) comes from here.
// All functions return nullptr on failure instead of throwing.

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::size_t RoundUpToHugePages(std::size_t bytes) noexcept;

// A fresh zero-filled mapping of RoundUpToHugePages(bytes) bytes.
void* MapHugeMemory(std::size_t bytes) noexcept;

// Releases [memory, memory + bytes) of an earlier mapping; any 4 KiB-aligned part may go.
void UnmapHugeMemory(void* memory, std::size_t bytes) noexcept;

// Faults in [memory, memory + bytes), page-aligned, without changing its content: safe while
// another thread writes there. False when the kernel cannot (it then stays as it was).
bool PopulateHugeMemory(void* memory, std::size_t bytes) noexcept;

// Gives back the memory of [memory, memory + bytes), huge-page aligned, which stays mapped and
// reads as zeros from then on.
void DiscardHugeMemory(void* memory, std::size_t bytes) noexcept;

// Lets the kernel take back the memory of [memory, memory + bytes), huge-page aligned, when it
// runs short of memory, and not before: it stays mapped, and writing to it while it is still
// there costs no page fault. What it reads before it is written again is undefined.
void LazilyFreeHugeMemory(void* memory, std::size_t bytes) noexcept;

// Grows or shrinks a mapping, moving it when needed; the old address is invalid after a
// successful call and still valid after a failed one.
void* RemapHugeMemory(void* memory, std::size_t oldBytes, std::size_t newBytes) noexcept;

}  // namespace vellumtrim
