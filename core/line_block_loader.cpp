#include "core/line_block_loader.h"

#include <algorithm>

#include "core/huge_memory.h"
#include "core/line_list_limits.h"

namespace vellumtrim {

TLineList::TBlockLoader TLineList::BeginReplaceAll(std::size_t bytes) {
  // Everything that may fail comes first, so that a failure leaves the list as it was and
  // tells nobody: the tally of the block's slabs, the table of line starts, then the block.
  std::vector<uint32_t> tally;
  try {
    tally.resize(RoundUpToHugePages(bytes) / TTextStore::kSlabBytes + 1);
  } catch (const std::bad_alloc&) {
    ThrowUnableToInsert();
  }
  const std::size_t startCapacity = std::min(bytes / 32 + kFirstLineCapacity, kMaxLines);
  auto* const starts =
      static_cast<uint32_t*>(m_table.store->MapMemory(startCapacity * sizeof(uint32_t)));
  if (starts == nullptr) ThrowUnableToInsert();
  const TTextStore::TPlace block = m_table.store->BeginBlock(bytes);
  if (block.data == nullptr) {
    UnmapHugeMemory(starts, startCapacity * sizeof(uint32_t));
    ThrowUnableToInsert();
  }
  // The old lines' slabs are released; the new block keeps its own.
  if (!m_table.borrowed) {
    ReleaseLines();
    UnmapHugeMemory(m_table.records, m_table.capacity * sizeof(TRecord));
    UnmapHugeMemory(m_table.starts, m_table.startCapacity * sizeof(uint32_t));
  }
  m_table.borrowed = false;
  m_table.records = nullptr;
  m_table.capacity = 0;
  m_table.starts = starts;
  m_table.startCapacity = RoundUpToHugePages(startCapacity * sizeof(uint32_t)) / sizeof(uint32_t);
  m_table.text = block.data;
  m_table.lastEnd = block.data;
  m_table.textAnchor = block.anchor;
  m_table.count = 0;
  m_marked = kNoLine;
  return TBlockLoader(*this, block, bytes, std::move(tally));
}

void TLineList::TBlockLoader::GrowStarts() {
  TLineList& list = *m_list;
  if (list.m_table.count >= kMaxLines) ThrowUnableToInsert();
  const std::size_t capacity =
      std::min(std::max(kFirstLineCapacity, list.m_table.startCapacity * 2), kMaxLines);
  void* const grown = list.m_table.store->RemapMemory(list.m_table.starts,
                                                      list.m_table.startCapacity * sizeof(uint32_t),
                                                      capacity * sizeof(uint32_t));
  if (grown == nullptr) ThrowUnableToInsert();
  list.m_table.starts = static_cast<uint32_t*>(grown);
  list.m_table.startCapacity = RoundUpToHugePages(capacity * sizeof(uint32_t)) / sizeof(uint32_t);
}

void TLineList::TBlockLoader::Finish() noexcept {
  if (m_list == nullptr) return;
  m_users.Tell();
  // A list that went over to records holds its users line by line.
  if (m_list->m_table.starts != nullptr) m_list->m_table.slabUsers = std::move(m_tally);
  TLineList& list = *m_list;
  if (list.m_table.starts != nullptr && list.m_table.count > 0) {
    // The list goes on reading between its lines: it holds the slabs from its first line to
    // its last, which the block gives up now.
    const char* const first = list.m_table.text + list.m_table.starts[0];
    const auto length =
        std::max<std::size_t>(static_cast<std::size_t>(list.m_table.lastEnd - first), 1);
    const auto [firstSlab, lastSlab] =
        list.m_table.store->SlabsOf(first, length, list.m_table.textAnchor);
    for (uint32_t slab = firstSlab; slab <= lastSlab; ++slab) list.m_table.store->AddUsers(slab, 1);
    list.m_table.heldFirst = firstSlab;
    list.m_table.heldLast = lastSlab;
  }
  if (list.m_table.starts != nullptr) {
    // The table was made for the shortest lines likely: give back what they did not need.
    const std::size_t mapped = RoundUpToHugePages(list.m_table.startCapacity * sizeof(uint32_t));
    const std::size_t needed =
        RoundUpToHugePages(std::max<std::size_t>(list.m_table.count, 1) * sizeof(uint32_t));
    if (needed < mapped) {
      UnmapHugeMemory(reinterpret_cast<char*>(list.m_table.starts) + needed, mapped - needed);
      list.m_table.startCapacity = needed / sizeof(uint32_t);
    }
  }
  m_list->m_table.store->EndBlock(m_block, m_bytes);
  m_list->NotifyReset();
  m_list = nullptr;
}

}  // namespace vellumtrim
