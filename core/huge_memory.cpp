/*
 * Wraps the Linux memory calls for big buffers and keeps no state of its own. Mapping, remapping
 * and releasing round sizes alike, so a caller passes the byte count it asked for. The other calls
 * hand their range to madvise unrounded.
 */
#include "core/huge_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace vellumtrim {

std::size_t RoundUpToHugePages(std::size_t bytes) noexcept {
  const std::size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  // Zero bytes take one huge page, as mmap refuses an empty length.
  return rounded == 0 ? kHugePageBytes : rounded;
}

void* MapHugeMemory(std::size_t bytes) noexcept {
  const std::size_t size = RoundUpToHugePages(bytes);
  if (size < bytes) return nullptr;  // wrapped around
  // Over-allocate by one huge page so that the part we keep can start on a 2 MiB boundary.
  const std::size_t padded = size + kHugePageBytes;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  // Trims both ends: for 2 MiB mapped at address 5 MiB, 5 to 6 and 8 to 9 go back and 6 to 8
  // stays.
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + padded;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* memory = reinterpret_cast<void*>(aligned);
  // Only a hint: if the kernel declines, the memory still works with small pages.
  madvise(memory, size, MADV_HUGEPAGE);
  return memory;
}

void UnmapHugeMemory(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr && bytes > 0) munmap(memory, RoundUpToHugePages(bytes));
}

bool PopulateHugeMemory(void* memory, std::size_t bytes) noexcept {
  return madvise(memory, bytes, MADV_POPULATE_WRITE) == 0;
}

void DiscardHugeMemory(void* memory, std::size_t bytes) noexcept {
  if (bytes > 0) madvise(memory, bytes, MADV_DONTNEED);
}

void LazilyFreeHugeMemory(void* memory, std::size_t bytes) noexcept {
  if (bytes > 0) madvise(memory, bytes, MADV_FREE);
}

void* RemapHugeMemory(void* memory, std::size_t oldBytes, std::size_t newBytes) noexcept {
  // Growing from 3 to 4 MiB changes no size, as both round to 4.
  void* moved =
      mremap(memory, RoundUpToHugePages(oldBytes), RoundUpToHugePages(newBytes), MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  madvise(moved, RoundUpToHugePages(newBytes), MADV_HUGEPAGE);
  return moved;
}

}  // namespace vellumtrim
