#include "core/line_records.h"

#include <algorithm>
#include <cstring>

#include "core/huge_memory.h"
#include "core/line_list_limits.h"

namespace vellumtrim {

std::unique_ptr<TLineRecords> TLineRecords::Fresh(std::shared_ptr<TTextStore> store,
                                                  std::size_t count) {
  return MakeFresh(std::move(store), count, false);
}

std::unique_ptr<TLineRecords> TLineRecords::FreshFromSpare(std::shared_ptr<TTextStore> store,
                                                           std::size_t count) {
  return MakeFresh(std::move(store), count, true);
}

std::unique_ptr<TLineRecords> TLineRecords::OfEmptyLines(std::shared_ptr<TTextStore> store,
                                                         std::size_t count) {
  // Fresh memory from the system, never the store's spare, whose pages hold old text.
  std::unique_ptr<TLineRecords> records = MakeFresh(std::move(store), count, false);
  records->m_view.count = count;
  return records;
}

std::unique_ptr<TLineRecords> TLineRecords::MakeFresh(std::shared_ptr<TTextStore> store,
                                                      std::size_t count, bool fromSpare) {
  const std::size_t capacity = std::max<std::size_t>(count, 1);
  const std::size_t bytes = capacity * sizeof(TLineRecord);
  void* const table = fromSpare ? store->MapMemoryFromSpare(bytes) : store->MapMemory(bytes);
  if (table == nullptr) ThrowUnableToInsert();
  auto records = std::make_unique<TLineRecords>(std::move(store));
  records->SetTable(static_cast<TLineRecord*>(table),
                    RoundUpToHugePages(bytes) / sizeof(TLineRecord));
  return records;
}

TLineRecords::~TLineRecords() {
  ReleaseLines(false);
  UnmapHugeMemory(m_records, m_capacity * sizeof(TLineRecord));
}

void TLineRecords::Remove(std::size_t index) noexcept {
  std::memmove(m_records + index, m_records + index + 1,
               (m_view.count - index - 1) * sizeof(TLineRecord));
  --m_view.count;
}

void TLineRecords::TakeLines(std::size_t count) noexcept {
  m_view.count = count;
  // A pass that kept few lines gives back the rest of its table.
  const std::size_t mapped = m_capacity * sizeof(TLineRecord);
  const std::size_t needed =
      RoundUpToHugePages(std::max<std::size_t>(count, 1) * sizeof(TLineRecord));
  if (needed < mapped) {
    UnmapHugeMemory(reinterpret_cast<char*>(m_records) + needed, mapped - needed);
    m_capacity = needed / sizeof(TLineRecord);
  }
}

void TLineRecords::ReleaseLines(bool forget) noexcept {
  if (!forget) {
    for (std::size_t i = 0; i < m_view.count; ++i) {
      m_store->RemoveUser(m_records[i].data, m_records[i].length, m_records[i].anchor);
    }
  }
  m_view.count = 0;
}

std::unique_ptr<TLineRecords> TLineRecords::ToRecords() {
  std::unique_ptr<TLineRecords> copy = CopyRecords();
  m_view.count = 0;  // the copy holds the users now
  return copy;
}

void TLineRecords::Grow() {
  if (m_view.count >= kMaxLines) ThrowUnableToInsert();
  const std::size_t capacity = std::min(std::max(kFirstLineCapacity, m_capacity * 2), kMaxLines);
  void* const grown = m_records == nullptr
                          ? m_store->MapMemory(capacity * sizeof(TLineRecord))
                          : m_store->RemapMemory(m_records, m_capacity * sizeof(TLineRecord),
                                                 capacity * sizeof(TLineRecord));
  if (grown == nullptr) ThrowUnableToInsert();
  SetTable(static_cast<TLineRecord*>(grown),
           RoundUpToHugePages(capacity * sizeof(TLineRecord)) / sizeof(TLineRecord));
}

}  // namespace vellumtrim
