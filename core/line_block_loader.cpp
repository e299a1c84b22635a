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
  auto* const starts = static_cast<uint32_t*>(m_store->MapMemory(startCapacity * sizeof(uint32_t)));
  if (starts == nullptr) ThrowUnableToInsert();
  const TTextStore::TPlace block = m_store->BeginBlock(bytes);
  if (block.data == nullptr) {
    UnmapHugeMemory(starts, startCapacity * sizeof(uint32_t));
    ThrowUnableToInsert();
  }
  // The old lines' slabs are released; the new block keeps its own.
  if (!m_borrowed) {
    ReleaseLines();
    UnmapHugeMemory(m_records, m_capacity * sizeof(TRecord));
    UnmapHugeMemory(m_starts, m_startCapacity * sizeof(uint32_t));
  }
  m_borrowed = false;
  m_records = nullptr;
  m_capacity = 0;
  m_starts = starts;
  m_startCapacity = RoundUpToHugePages(startCapacity * sizeof(uint32_t)) / sizeof(uint32_t);
  m_text = block.data;
  m_lastEnd = block.data;
  m_textAnchor = block.anchor;
  m_count = 0;
  m_marked = kNoLine;
  return TBlockLoader(*this, block, bytes, std::move(tally));
}

void TLineList::TBlockLoader::Append(std::string_view line) {
  if (line.size() > kMaxLineLength) ThrowUnableToInsert();
  if (!AppendStart(line)) {
    // Held as records from here on.
    m_list->Append({line.empty() ? nullptr : line.data(), static_cast<uint32_t>(line.size()),
                    line.empty() ? TTextStore::kNoAnchor : m_block.anchor});
  }
  m_users.Count(line.data(), line.size());
}

bool TLineList::TBlockLoader::AppendStart(std::string_view line) {
  TLineList& list = *m_list;
  const char* const data = line.data();
  if (list.m_starts == nullptr || data == nullptr || data < list.m_lastEnd) return false;
  const auto offset = static_cast<std::size_t>(data - list.m_text);
  if (offset > UINT32_MAX) return false;
  if (list.m_count > 0) {
    // The line before must read back as it was given: what lies between must be one line
    // end, which LoadedLine takes off (and a search over the text finds there, matching_lines.h).
    const char* const before = list.m_text + list.m_starts[list.m_count - 1];
    const char* end = data;
    if (end > before && end[-1] == '\n') --end;
    if (end > before && end[-1] == '\r') --end;
    if (end != list.m_lastEnd || end == data) return false;
  }
  if (list.m_count == list.m_startCapacity) {
    if (list.m_count >= kMaxLines) ThrowUnableToInsert();
    const std::size_t capacity =
        std::min(std::max(kFirstLineCapacity, list.m_startCapacity * 2), kMaxLines);
    void* const grown = list.m_store->RemapMemory(
        list.m_starts, list.m_startCapacity * sizeof(uint32_t), capacity * sizeof(uint32_t));
    if (grown == nullptr) ThrowUnableToInsert();
    list.m_starts = static_cast<uint32_t*>(grown);
    list.m_startCapacity = RoundUpToHugePages(capacity * sizeof(uint32_t)) / sizeof(uint32_t);
  }
  list.m_starts[list.m_count++] = static_cast<uint32_t>(offset);
  list.m_lastEnd = data + line.size();
  return true;
}

void TLineList::TBlockLoader::Finish() noexcept {
  if (m_list == nullptr) return;
  m_users.Tell();
  // A list that went over to records holds its users line by line.
  if (m_list->m_starts != nullptr) m_list->m_slabUsers = std::move(m_tally);
  TLineList& list = *m_list;
  if (list.m_starts != nullptr && list.m_count > 0) {
    // The list goes on reading between its lines: it holds the slabs from its first line to
    // its last, which the block gives up now.
    const char* const first = list.m_text + list.m_starts[0];
    const auto length = std::max<std::size_t>(static_cast<std::size_t>(list.m_lastEnd - first), 1);
    const auto [firstSlab, lastSlab] = list.m_store->SlabsOf(first, length, list.m_textAnchor);
    for (uint32_t slab = firstSlab; slab <= lastSlab; ++slab) list.m_store->AddUsers(slab, 1);
    list.m_heldFirst = firstSlab;
    list.m_heldLast = lastSlab;
  }
  if (list.m_starts != nullptr) {
    // The table was made for the shortest lines likely: give back what they did not need.
    const std::size_t mapped = RoundUpToHugePages(list.m_startCapacity * sizeof(uint32_t));
    const std::size_t needed =
        RoundUpToHugePages(std::max<std::size_t>(list.m_count, 1) * sizeof(uint32_t));
    if (needed < mapped) {
      UnmapHugeMemory(reinterpret_cast<char*>(list.m_starts) + needed, mapped - needed);
      list.m_startCapacity = needed / sizeof(uint32_t);
    }
  }
  m_list->m_store->EndBlock(m_block, m_bytes);
  m_list->NotifyReset();
  m_list = nullptr;
}

}  // namespace vellumtrim
