// The memory that a thread faults in behind the caller's back is the caller's: whatever the
// caller writes there while the thread runs stays written.

#include "core/background_prefault.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/huge_memory.h"

using namespace vellumtrim;

namespace {

TEST(BackgroundPrefaultTest, NeverChangesWhatTheCallerWrites) {
  constexpr std::size_t kBytes = 64 * kHugePageBytes;
  char* const memory = static_cast<char*>(MapHugeMemory(kBytes));
  ASSERT_NE(memory, nullptr);
  {
    TBackgroundPrefault prefault(memory, kBytes);
    // Every byte written once, in steps that let the thread meet the caller part way.
    for (std::size_t offset = 0; offset < kBytes; offset += 4096) {
      std::memset(memory + offset, static_cast<int>('a' + offset / 4096 % 26), 4096);
      if (offset % kHugePageBytes == 0) prefault.Reached(offset);
    }
  }
  for (std::size_t offset = 0; offset < kBytes; offset += 4096) {
    const char expected = static_cast<char>('a' + offset / 4096 % 26);
    ASSERT_EQ(memory[offset], expected) << offset;
    ASSERT_EQ(memory[offset + 4095], expected) << offset;
  }
  UnmapHugeMemory(memory, kBytes);
}

}  // namespace
