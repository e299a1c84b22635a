#include "core/line_block_loader.h"

#include <algorithm>
#include <new>

#include "core/empty_lines.h"
#include "core/huge_memory.h"
#include "core/line_list_limits.h"
#include "core/line_records.h"

namespace vellumtrim {

TLineList::TBlockLoader TLineList::BeginReplaceAll(std::size_t bytes) {
  // Everything that may fail comes first, so that a failure leaves the list as it was and
  // tells nobody: the tally of the block's slabs, the table of line starts, then the block.
  std::vector<uint32_t> tally;
  std::unique_ptr<TLineStarts> starts;
  try {
    tally.resize(RoundUpToHugePages(bytes) / TTextStore::kSlabBytes + 1);
    starts = std::make_unique<TLineStarts>(m_table->SharedStore());
  } catch (const std::bad_alloc&) {
    ThrowUnableToInsert();
  }
  if (!starts->MapStarts(std::min(bytes / 32 + kFirstLineCapacity, kMaxLines)))
    ThrowUnableToInsert();
  const TTextStore::TPlace block = m_table->Store().BeginBlock(bytes);
  if (block.data == nullptr) ThrowUnableToInsert();
  starts->BeginText(block);
  // The old lines' slabs are released; the new block keeps its own.
  m_table->ReleaseLines(false);
  TLineStarts& table = *starts;
  m_table = std::move(starts);
  m_marked = kNoLine;
  return TBlockLoader(*this, table, block, bytes, std::move(tally));
}

void TLineList::TBlockLoader::AppendRecord(std::string_view line) {
  if (m_records == nullptr) {
    // Held as records from here on.
    m_records = &m_list->OwnRecords();
    m_starts = nullptr;
  }
  m_records->Append({line.empty() ? nullptr : line.data(), static_cast<uint32_t>(line.size()),
                     line.empty() ? TTextStore::kNoAnchor : m_block.anchor});
}

void TLineList::TBlockLoader::Finish() noexcept {
  if (m_list == nullptr) return;
  m_users.Tell();
  if (m_starts != nullptr && m_starts->Count() > 0 && m_starts->OnlyEvenEmptyLines()) {
    // Lines without text need neither their starts nor the block.
    try {
      m_list->m_table =
          std::make_unique<TEmptyLines>(m_list->m_table->SharedStore(), m_starts->Count());
      m_starts = nullptr;
    } catch (...) {
      m_starts->WriteLeadingStarts();
    }
  }
  // A list that went over to records holds its users line by line.
  if (m_starts != nullptr) m_starts->EndLoad(std::move(m_tally));
  m_list->m_table->Store().EndBlock(m_block, m_bytes);
  m_list->NotifyReset();
  m_list = nullptr;
}

}  // namespace vellumtrim
