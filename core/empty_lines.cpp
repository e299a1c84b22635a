#include "core/empty_lines.h"

namespace vellumtrim {

TEmptyLines::TEmptyLines(std::shared_ptr<TTextStore> store, std::size_t count)
    : TLineTable(store), m_records(TLineRecords::OfEmptyLines(std::move(store), count)) {
  m_view = m_records->View();
}

void TEmptyLines::ReleaseLines(bool /*forget*/) noexcept {
  // The lines hold no text: nothing to tell the store.
  m_records.reset();
  m_view = {};
}

std::unique_ptr<TLineRecords> TEmptyLines::ToRecords() {
  if (m_records == nullptr) return std::make_unique<TLineRecords>(m_store);
  m_view = {};
  return std::move(m_records);
}

}  // namespace vellumtrim
