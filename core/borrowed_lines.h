#pragma once

#include <memory>
#include <vector>

#include "core/line_table.h"

namespace vellumtrim {

// The table of the list a TLineList was copied from, read as it is until the copy first
// changes: it owns no table and holds no users of the lines' text, which that list holds. The
// list must not change while this table reads it.
class TBorrowedLines final : public TLineTable {
 public:
  explicit TBorrowedLines(const TLineTable& source) noexcept
      : TLineTable(source.SharedStore()), m_rewritesIntoBlock(source.RewritesIntoBlock()) {
    m_view = source.View();
  }

  bool Borrowed() const noexcept override { return true; }
  bool RewritesIntoBlock() const noexcept override { return m_rewritesIntoBlock; }
  std::size_t TableBytes() const noexcept override { return 0; }
  std::vector<uint32_t> TextSlabs() const override {
    return m_view.starts != nullptr ? StartedTextSlabs(m_view, *m_store)
                                    : RecordTextSlabs(m_view, *m_store);
  }
  void ReleaseLines(bool /*forget*/) noexcept override { m_view = {}; }
  // The records add their users, line by line.
  std::unique_ptr<TLineRecords> ToRecords() override;

 private:
  bool m_rewritesIntoBlock;
};

}  // namespace vellumtrim
