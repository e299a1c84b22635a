// The memory that a thread faults in behind the caller's back is the caller's: whatever the
// caller writes there while the thread runs stays written.

#include "core/prefault_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/huge_memory.h"

using namespace vellumtrim;

namespace {

TEST(PrefaultThreadTest, NeverChangesWhatTheCallerWritesInARange) {
  constexpr std::size_t kBytes = 64 * kHugePageBytes;
  char* const memory = static_cast<char*>(MapHugeMemory(kBytes));
  ASSERT_NE(memory, nullptr);
  {
    TPrefaultThread prefault(memory, kBytes);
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

// The slabs made ahead are each the caller's alone once taken: what it writes into one while
// the thread faults in that slab from its end, and the next from its start, stays written.
TEST(PrefaultThreadTest, TakenSlabsKeepWhatTheCallerWrites) {
  constexpr std::size_t kSlabBytes = 8 * kHugePageBytes;
  constexpr int kSlabs = 12;
  std::vector<std::pair<char*, bool>> slabs;  // and whether the caller mapped it itself
  {
    TPrefaultThread ahead(TPrefaultThread::TSlabs{kSlabBytes});
    for (int i = 0; i < kSlabs; ++i) {
      char* slab = ahead.TakeSlab();
      const bool own = slab == nullptr;
      if (own) slab = static_cast<char*>(MapHugeMemory(kSlabBytes));
      ASSERT_NE(slab, nullptr);
      for (const auto& [other, mapped] : slabs) ASSERT_NE(other, slab);
      slabs.emplace_back(slab, own);
      for (std::size_t offset = 0; offset < kSlabBytes; offset += 4096) {
        std::memset(slab + offset, static_cast<int>('a' + (i + offset / 4096) % 26), 4096);
      }
    }
    UnmapHugeMemory(ahead.Stop(), kSlabBytes);
  }
  EXPECT_TRUE(slabs[0].second);
  for (int i = 1; i < kSlabs; ++i) EXPECT_FALSE(slabs[i].second) << "the thread makes slab " << i;
  for (int i = 0; i < kSlabs; ++i) {
    for (std::size_t offset = 0; offset < kSlabBytes; offset += 4096) {
      const char expected = static_cast<char>('a' + (i + offset / 4096) % 26);
      ASSERT_EQ(slabs[i].first[offset], expected) << i << " " << offset;
      ASSERT_EQ(slabs[i].first[offset + 4095], expected) << i << " " << offset;
    }
    UnmapHugeMemory(slabs[i].first, kSlabBytes);
  }
}
