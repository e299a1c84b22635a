#include "core/text_store.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/huge_memory.h"
#include "core/slab_write_ahead.h"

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
  for (char* slab : m_pool) UnmapHugeMemory(slab, kSlabBytes);
}

TTextStore::TPlace TTextStore::AddRegion(std::size_t bytes, uint32_t initialUsers) noexcept {
  const std::size_t size = RoundUpToHugePages(bytes);
  char* memory = nullptr;
  if (size == kSlabBytes && !m_pool.empty()) {
    memory = m_pool.back();
    m_pool.pop_back();
  } else if (size == kSlabBytes && m_writeAhead != nullptr) {
    memory = m_writeAhead->Take();
  }
  if (memory == nullptr) {
    memory = static_cast<char*>(MapHugeMemory(size));
  }
  if (memory == nullptr) return {};
  const auto anchor = static_cast<uint32_t>(m_slabs.size());
  try {
    for (std::size_t offset = 0; offset < size; offset += kSlabBytes) {
      const std::size_t slabSize = size - offset < kSlabBytes ? size - offset : kSlabBytes;
      m_slabs.push_back({memory + offset, slabSize, initialUsers});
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
  const std::size_t offset = static_cast<std::size_t>(data - m_slabs[anchor].base);
  return {static_cast<uint32_t>(anchor + offset / kSlabBytes),
          static_cast<uint32_t>(anchor + (offset + length - 1) / kSlabBytes)};
}

void TTextStore::TUserCount::Tell() noexcept {
  if (m_runUsers == 0) return;
  if (m_change == TChange::Add) {
    m_store.AddUsers(m_runSlab, m_runUsers);
  } else {
    m_store.RemoveUsers(m_runSlab, m_runUsers);
  }
  m_runUsers = 0;
}

void TTextStore::TUserCount::CountNewRun(const char* data, std::size_t length) noexcept {
  Tell();
  const auto [first, last] = m_store.SlabsOf(data, length, m_anchor);
  if (first != last) {
    // A line across a slab's edge, told at once.
    if (m_change == TChange::Add) {
      m_store.AddUser(data, length, m_anchor);
    } else {
      m_store.RemoveUser(data, length, m_anchor);
    }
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
  if (s.users != 0 || s.size == 0 || slab == m_writeSlab) return;
  if (s.size == kSlabBytes && m_pool.size() < kMaxPooledSlabs) {
    try {
      m_pool.push_back(s.base);
    } catch (const std::bad_alloc&) {
      UnmapHugeMemory(s.base, s.size);
    }
  } else {
    UnmapHugeMemory(s.base, s.size);
  }
  // The base stays: lines in later slabs of the region find their slab from the address of
  // the region's first one, which may be released before them.
  s.size = 0;
}

TTextStore::TWriteAheadPass::TWriteAheadPass(TTextStore& store) noexcept : m_store(store) {
  store.CheckThread();
  try {
    store.m_writeAhead = std::make_unique<TSlabWriteAhead>(kSlabBytes);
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
  const std::size_t written = RoundUpToHugePages(m_store.m_writeUsed);
  if (written < slab.size) DiscardHugeMemory(slab.base + written, slab.size - written);
}

void TTextStore::Reset() noexcept {
  CheckThread();
  ReleaseSlabs();
}

void TTextStore::ReleaseSlabs() noexcept {
  m_writeSlab = kNoAnchor;
  m_writeUsed = 0;
  m_sharedBelow = 0;
  for (uint32_t slab = 0; slab < m_slabs.size(); ++slab) {
    m_slabs[slab].users = 0;
    ReleaseIfUnused(slab);
  }
  m_slabs.clear();
}

}  // namespace vellumtrim
