// The memory that threads fault in behind the caller's back is the caller's: whatever the
// caller writes there while they run stays written.

#include "core/prefault_thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/huge_memory.h"
#include "core/prefault_ahead.h"

using namespace vellumtrim;

namespace {

// Writes every byte of a range once while a helper made for it faults it in, in steps that let
// the helper meet the caller part way, and checks that every byte stays as written.
template <typename THelper>
void WriteWhileFaultedIn(const std::function<THelper(char*, std::size_t)>& helperFor) {
  constexpr std::size_t kBytes = 64 * kHugePageBytes;
  char* const memory = static_cast<char*>(MapHugeMemory(kBytes));
  ASSERT_NE(memory, nullptr);
  {
    THelper helper = helperFor(memory, kBytes);
    for (std::size_t offset = 0; offset < kBytes; offset += 4096) {
      std::memset(memory + offset, static_cast<int>('a' + offset / 4096 % 26), 4096);
      if (offset % kHugePageBytes == 0) helper->Reached(offset);
    }
  }
  for (std::size_t offset = 0; offset < kBytes; offset += 4096) {
    const char expected = static_cast<char>('a' + offset / 4096 % 26);
    ASSERT_EQ(memory[offset], expected) << offset;
    ASSERT_EQ(memory[offset + 4095], expected) << offset;
  }
  UnmapHugeMemory(memory, kBytes);
}

TEST(PrefaultThreadTest, NeverChangesWhatTheCallerWritesInARange) {
  WriteWhileFaultedIn<std::unique_ptr<TPrefaultThread>>([](char* memory, std::size_t bytes) {
    return std::make_unique<TPrefaultThread>(memory, bytes);
  });
}

// Several threads ahead of the caller, from the start up, whether it passes them or not.
TEST(PrefaultAheadTest, NeverChangesWhatTheCallerWrites) {
  for (const unsigned threads : {1U, 3U, 8U}) {
    SCOPED_TRACE(threads);
    WriteWhileFaultedIn<std::unique_ptr<TPrefaultAhead>>(
        [threads](char* memory, std::size_t bytes) {
          return std::make_unique<TPrefaultAhead>(memory, bytes, threads);
        });
  }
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
