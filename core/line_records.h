#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/line_table.h"

namespace vellumtrim {

// Lines held as records of their own, 16 bytes each, in huge-page memory grown in place: each
// line adds a user to the slabs of its text, given back line by line. The table a list ends
// up with once it has changed, and the one a pass writes from the start.
class TLineRecords final : public TLineTable {
 public:
  explicit TLineRecords(std::shared_ptr<TTextStore> store) noexcept
      : TLineTable(std::move(store)) {}
  // A table with room for `count` records (at least one) and no lines yet: for a pass that
  // writes its result from the start, and takes it over (TakeLines) once it ends. Throws
  // EOutOfResources "Unable to insert a line" when memory runs out.
  static std::unique_ptr<TLineRecords> Fresh(std::shared_ptr<TTextStore> store, std::size_t count);
  // Fresh, in memory from the store's spare where it has that much
  // (TTextStore::MapMemoryFromSpare): for a pass that writes no new text.
  static std::unique_ptr<TLineRecords> FreshFromSpare(std::shared_ptr<TTextStore> store,
                                                      std::size_t count);
  // Fresh, its `count` lines all empty: records never written, which read as zeros (an empty
  // line each, whose anchor no one reads) and cost no memory until a record is written.
  static std::unique_ptr<TLineRecords> OfEmptyLines(std::shared_ptr<TTextStore> store,
                                                    std::size_t count);
  ~TLineRecords() override;

  TLineRecord* Data() noexcept { return m_records; }

  // Throws EOutOfResources "Unable to insert a line" when the table can take no more; it is
  // then as it was.
  void Append(TLineRecord record) {
    if (m_view.count == m_capacity) Grow();
    m_records[m_view.count++] = record;
  }
  // Takes the line at index out of the table, without a word to the store.
  void Remove(std::size_t index) noexcept;
  // Ends the table after its first `count` lines, without a word to the store.
  void CutTo(std::size_t count) noexcept { m_view.count = count; }
  // For a Fresh table: its first `count` records are its lines now, with their users counted.
  // The room it does not need goes back.
  void TakeLines(std::size_t count) noexcept;

  TLineRecords* Records() noexcept override { return this; }
  std::size_t TableBytes() const noexcept override { return m_capacity * sizeof(TLineRecord); }
  std::vector<uint32_t> TextSlabs() const override { return RecordTextSlabs(m_view, *m_store); }
  // The table keeps its memory for the lines that come next.
  void ReleaseLines(bool forget) noexcept override;
  std::unique_ptr<TLineRecords> ToRecords() override;

 private:
  static std::unique_ptr<TLineRecords> MakeFresh(std::shared_ptr<TTextStore> store,
                                                 std::size_t count, bool fromSpare);
  void Grow();
  void SetTable(TLineRecord* records, std::size_t capacity) noexcept {
    m_records = records;
    m_capacity = capacity;
    m_view.records = records;
  }

  TLineRecord* m_records = nullptr;
  std::size_t m_capacity = 0;
};

}  // namespace vellumtrim
