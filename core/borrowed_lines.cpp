/*
 * Gives a borrowed list records of its own, registering each line's text with the shared store,
 * since the borrowed table held no users.
 */
#include "core/borrowed_lines.h"

#include "core/line_records.h"

namespace vellumtrim {

std::unique_ptr<TLineRecords> TBorrowedLines::ToRecords() {
  std::unique_ptr<TLineRecords> records = CopyRecords();
  const TLineRecord* const lines = records->Data();
  for (std::size_t i = 0; i < m_view.count; ++i) {
    m_store->AddUser(lines[i].data, lines[i].length, lines[i].anchor);
  }
  return records;
}

}  // namespace vellumtrim
