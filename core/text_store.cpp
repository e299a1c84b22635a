#include "core/text_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/huge_memory.h"
#include "core/prefault_thread.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kMaxPooledSlabs = 4;

}  // namespace

void TTextStore::ReportWrongThread() noexcept {
  std::fputs("vellumtrim: a text store was changed by a thread that does not own it\n", stderr);
  std::abort();
}

TTextStore::TTextStore() = default;

TTextStore::~TTextStore() {
  m_writeAhead.reset();
  ReleaseSlabs();
  GiveBackPool();
}

TTextStore::TPlace TTextStore::AddRegion(std::size_t bytes, uint32_t initialUsers) noexcept {
  const std::size_t size = RoundUpToHugePages(bytes);
  char* memory = nullptr;
  if (size == kSlabBytes && !m_pool.empty()) {
    memory = m_pool.back();
    m_pool.pop_back();
  } else if (size == kSlabBytes && m_writeAhead != nullptr) {
    memory = m_writeAhead->TakeSlab();
  } else if (size > kSlabBytes) {
    // A block (a file's text, a rewrite's) is where memory peaks, and it cannot use the pooled
    // slabs: they go back first.
    GiveBackPool();
    memory = TakeSpare(size);
  }
  if (memory == nullptr) memory = static_cast<char*>(MapMemory(size));
  if (memory == nullptr) return {};
  const auto anchor = static_cast<uint32_t>(m_slabs.size());
  try {
    for (std::size_t offset = 0; offset < size; offset += kSlabBytes) {
      const std::size_t slabSize = size - offset < kSlabBytes ? size - offset : kSlabBytes;
      m_slabs.push_back({memory + offset, slabSize, initialUsers, anchor});
    }
  } catch (const std::bad_alloc&) {
    m_slabs.resize(anchor);
    UnmapHugeMemory(memory, size);
    return {};
  }
  return {memory, anchor};
}

TTextStore::TPlace TTextStore::BeginBlock(std::size_t bytes) noexcept {
  CheckThread();
  return AddRegion(bytes, 1);
}

void TTextStore::EndBlock(TPlace block, std::size_t bytes) noexcept {
  CheckThread();
  if (block.data == nullptr) return;
  const std::size_t size = RoundUpToHugePages(bytes);
  for (std::size_t offset = 0; offset < size; offset += kSlabBytes) {
    const auto slab = static_cast<uint32_t>(block.anchor + offset / kSlabBytes);
    --m_slabs[slab].users;
    ReleaseIfUnused(slab);
  }
}

// The new slab starts with no users; being m_writeSlab is what keeps it from release. The old one
// is checked only after m_writeSlab has moved on, because ReleaseIfUnused skips the current write
// slab. On failure the old one stays current.
bool TTextStore::TakeNewWriteSlab() noexcept {
  const uint32_t previous = m_writeSlab;
  const TPlace place = AddRegion(kSlabBytes, 0);
  if (place.data == nullptr) return false;
  m_writeSlab = place.anchor;
  m_writeUsed = 0;
  if (previous != kNoAnchor) ReleaseIfUnused(previous);
  return true;
}

TTextStore::TPlace TTextStore::AllocateLine(std::size_t bytes) noexcept {
  CheckThread();
  if (bytes > kSlabBytes / 4) {
    // A long line gets a region of its own rather than wasting the rest of a slab.
    return AddRegion(bytes, 1);
  }
  // A line that does not fit leaves the rest of the slab unused: less than 8 MiB, since longer
  // lines were handled above.
  if (m_writeSlab == kNoAnchor || kSlabBytes - m_writeUsed < bytes) {
    if (!TakeNewWriteSlab()) return {};
  }
  TSlab& slab = m_slabs[m_writeSlab];
  char* data = slab.base + m_writeUsed;
  m_writeUsed += bytes;
  ++slab.users;
  return {data, m_writeSlab};
}

std::pair<uint32_t, uint32_t> TTextStore::SlabsOf(const char* data, std::size_t length,
                                                  uint32_t anchor) const noexcept {
  // An offset of 31 MiB and a length of 2 MiB give the slabs anchor and anchor + 1. The - 1 keeps
  // a line that ends exactly at a slab's edge out of the next slab, and is why length must not be
  // 0.
  const std::size_t offset = static_cast<std::size_t>(data - m_slabs[anchor].base);
  return {static_cast<uint32_t>(anchor + offset / kSlabBytes),
          static_cast<uint32_t>(anchor + (offset + length - 1) / kSlabBytes)};
}

void TTextStore::TUserCount::Tell() noexcept {
  if (m_runUsers == 0) return;
  m_store.AddUsers(m_runSlab, m_runUsers);
  m_tally[m_runSlab - m_anchor] += m_runUsers;
  m_runUsers = 0;
}

void TTextStore::TUserCount::CountNewRun(const char* data, std::size_t length) noexcept {
  // The finished run is told before m_runSlab is overwritten, or its users would go to the wrong
  // slab.
  Tell();
  const auto [first, last] = m_store.SlabsOf(data, length, m_anchor);
  if (first != last) {
    // A line across a slab's edge, told at once.
    m_store.AddUser(data, length, m_anchor);
    for (uint32_t slab = first; slab <= last; ++slab) ++m_tally[slab - m_anchor];
    // With null bounds the next non-empty line fails the range test in Count and comes here again.
    m_runBegin = m_runEnd = nullptr;
    return;
  }
  m_runSlab = first;
  m_runUsers = 1;
  m_runBegin = m_regionBegin + (first - m_anchor) * kSlabBytes;
  m_runEnd = m_runBegin + kSlabBytes;
}

void TTextStore::ChangeUsers(const char* data, std::size_t length, uint32_t anchor,
                             bool add) noexcept {
  // An empty line uses no slab, so adding and removing it both do nothing.
  if (length == 0 || anchor == kNoAnchor) return;
  const auto [first, last] = SlabsOf(data, length, anchor);
  for (uint32_t slab = first; slab <= last; ++slab) {
    if (add) {
      ++m_slabs[slab].users;
    } else {
      --m_slabs[slab].users;
      ReleaseIfUnused(slab);
    }
  }
}

void TTextStore::AddUser(const char* data, std::size_t length, uint32_t anchor) noexcept {
  CheckThread();
  ChangeUsers(data, length, anchor, true);
}

void TTextStore::RemoveUser(const char* data, std::size_t length, uint32_t anchor) noexcept {
  CheckThread();
  ChangeUsers(data, length, anchor, false);
}

void TTextStore::ReleaseIfUnused(uint32_t slab) noexcept {
  TSlab& s = m_slabs[slab];
  // A size of 0 means already released, so a slab's memory is given back once. The write slab
  // stays even without users, as AllocateLine still carves lines from it.
  if (s.users != 0 || s.size == 0 || slab == m_writeSlab) return;
  bool deferred = false;
  if (m_givingUp && RegionSlabCount(s.region) > 1) {
    try {
      m_freed.push_back({slab, {s.base, s.size}});
      deferred = true;
    } catch (const std::bad_alloc&) {
      // Given back at once; its region then cannot be the spare.
    }
  }
  if (!deferred) GiveBack({s.base, s.size});
  // The base stays: lines in later slabs of the region find their slab from the address of
  // the region's first one, which may be released before them.
  s.size = 0;
}

void TTextStore::GiveBack(TMemory memory) noexcept {
  if (memory.size == kSlabBytes && m_pool.size() < kMaxPooledSlabs) {
    try {
      m_pool.push_back(memory.base);
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  UnmapHugeMemory(memory.base, memory.size);
}

void TTextStore::GiveBackPool() noexcept {
  for (char* slab : m_pool) UnmapHugeMemory(slab, kSlabBytes);
  m_pool.clear();
}

std::size_t TTextStore::RegionSlabCount(uint32_t region) const noexcept {
  std::size_t slab = region;
  while (slab < m_slabs.size() && m_slabs[slab].region == region) ++slab;
  return slab - region;
}

// m_outermost is set before m_givingUp becomes true, so of nested objects only the outermost calls
// EndGivingUp.
TTextStore::TGivingUp::TGivingUp(TTextStore& store) noexcept
    : m_store(store), m_outermost(!store.m_givingUp) {
  store.CheckThread();
  store.m_givingUp = true;
}

TTextStore::TGivingUp::~TGivingUp() {
  if (m_outermost) m_store.EndGivingUp();
}

void TTextStore::EndGivingUp() noexcept {
  m_givingUp = false;
  // Sorting by slab number brings each region's slabs together and in order, as the search for the
  // run's end and FreeFromItsStart need.
  std::sort(m_freed.begin(), m_freed.end(),
            [](const TFreedSlab& a, const TFreedSlab& b) { return a.slab < b.slab; });
  for (auto run = m_freed.begin(); run != m_freed.end();) {
    const uint32_t region = m_slabs[run->slab].region;
    const auto end = std::find_if(run, m_freed.end(), [&](const TFreedSlab& freed) {
      return m_slabs[freed.slab].region != region;
    });
    if (FreeFromItsStart(region, run, end)) {
      std::size_t size = 0;
      for (auto freed = run; freed != end; ++freed) size += freed->memory.size;
      // The spare held so far, which may come from an earlier region in this loop, is unmapped
      // before m_spare is overwritten.
      UnmapSpare();
      m_spare = {m_slabs[region].base, size};
      LazilyFreeHugeMemory(m_spare.base, m_spare.size);
    } else {
      for (auto freed = run; freed != end; ++freed) GiveBack(freed->memory);
    }
    run = end;
  }
  m_freed.clear();
}

bool TTextStore::FreeFromItsStart(uint32_t region, std::vector<TFreedSlab>::const_iterator first,
                                  std::vector<TFreedSlab>::const_iterator end) const noexcept {
  // The slabs freed now (in order, each once) run from the region's first one without a gap,
  // and no slab of the region is held: any after them went before (a block's unused end).
  const auto count = static_cast<uint32_t>(end - first);
  // With region 5 and the slabs 5, 6 and 7 freed, count is 3 and the last must be 5 + 3 - 1 = 7.
  // With only 5 and 7 freed it would have to be 6, which shows the gap.
  if (first->slab != region || (end - 1)->slab != region + count - 1) return false;
  const std::size_t slabs = RegionSlabCount(region);
  for (std::size_t slab = region; slab < region + slabs; ++slab) {
    if (m_slabs[slab].size != 0) return false;
  }
  return true;
}

char* TTextStore::TakeSpare(std::size_t size) noexcept {
  if (m_spare.base == nullptr) return nullptr;
  char* memory = m_spare.base;
  if (m_spare.size >= size) {
    UnmapHugeMemory(memory + size, m_spare.size - size);
  } else {
    // Grown in place where the addresses after it are free, else moved whole: either way its
    // pages come along.
    memory = static_cast<char*>(RemapHugeMemory(m_spare.base, m_spare.size, size));
    // m_spare is left as it is, so that MapMemory, which AddRegion tries next, can unmap it and
    // try again.
    if (memory == nullptr) return nullptr;
  }
  m_spare = {};
  return memory;
}

void* TTextStore::MapMemory(std::size_t bytes) noexcept {
  CheckThread();
  void* memory = MapHugeMemory(bytes);
  if (memory == nullptr && m_spare.base != nullptr) {
    UnmapSpare();
    memory = MapHugeMemory(bytes);
  }
  return memory;
}

void* TTextStore::RemapMemory(void* memory, std::size_t oldBytes, std::size_t newBytes) noexcept {
  CheckThread();
  void* moved = RemapHugeMemory(memory, oldBytes, newBytes);
  if (moved == nullptr && m_spare.base != nullptr) {
    UnmapSpare();
    moved = RemapHugeMemory(memory, oldBytes, newBytes);
  }
  return moved;
}

void* TTextStore::MapMemoryFromSpare(std::size_t bytes) noexcept {
  CheckThread();
  const std::size_t size = RoundUpToHugePages(bytes);
  if (m_spare.size < size) return MapMemory(bytes);
  m_spare.size -= size;
  char* const memory = m_spare.base + m_spare.size;
  if (m_spare.size == 0) m_spare = {};
  return memory;
}

void TTextStore::GiveBackSpare() noexcept {
  CheckThread();
  UnmapSpare();
}

void TTextStore::UnmapSpare() noexcept {
  UnmapHugeMemory(m_spare.base, m_spare.size);
  m_spare = {};
}

TTextStore::TWriteAheadPass::TWriteAheadPass(TTextStore& store) noexcept : m_store(store) {
  store.CheckThread();
  try {
    store.m_writeAhead = std::make_unique<TPrefaultThread>(TPrefaultThread::TSlabs{kSlabBytes});
  } catch (const std::bad_alloc&) {
    // The pass maps its slabs itself.
  }
}

TTextStore::TWriteAheadPass::~TWriteAheadPass() {
  if (m_store.m_writeAhead == nullptr) return;
  // A slab faulted in and not taken is given back rather than pooled: the pass is over, and
  // the memory it leaves behind counts. So does the end of the slab being written, which the
  // thread faulted in from there and the pass did not reach.
  m_store.m_writeAhead.reset();
  if (m_store.m_writeSlab == kNoAnchor) return;
  const TSlab& slab = m_store.m_slabs[m_store.m_writeSlab];
  GiveBackUnwritten(slab.base, m_store.m_writeUsed, slab.size);
}

void TTextStore::Reset() noexcept {
  CheckThread();
  ReleaseSlabs();
}

void TTextStore::ReleaseSlabs() noexcept {
  UnmapSpare();
  // Cleared before the loop, since ReleaseIfUnused would otherwise skip the write slab and its
  // memory would be lost with m_slabs.
  m_writeSlab = kNoAnchor;
  m_writeUsed = 0;
  m_sharedBelow = 0;
  for (uint32_t slab = 0; slab < m_slabs.size(); ++slab) {
    // Counts are dropped whatever lines remain, so earlier places and anchors are invalid
    // afterwards. Slabs of full size may go to the pool, where the next regions find them.
    m_slabs[slab].users = 0;
    ReleaseIfUnused(slab);
  }
  m_slabs.clear();
}

}  // namespace vellumtrim
