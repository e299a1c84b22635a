#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_store.h"

namespace vellumtrim {

class TLineRecords;
class TLineStarts;

// One line as a list of records holds it: its bytes, and the anchor of their region in the
// text store (kNoAnchor for an empty line, or any: no one reads the anchor of an empty line,
// and a table of empty lines is all zeros, TEmptyLines).
struct TLineRecord {
  const char* data;
  uint32_t length;
  uint32_t anchor;
};

// What a line table's lines are read from, for the reads made for every line (the view, the
// passes, the save): inline, with no call. The lines are records, or (starts not nullptr) a
// loaded file's lines by their starts: line i runs from text + starts[i] up to the line end
// that comes before the start of line i + 1; the last line ends at lastEnd. The text lies in
// the region of textAnchor.
struct TLineView {
  const TLineRecord* records = nullptr;
  const uint32_t* starts = nullptr;
  const char* text = nullptr;
  const char* lastEnd = nullptr;
  uint32_t textAnchor = TTextStore::kNoAnchor;
  std::size_t count = 0;

  std::string_view LineAt(std::size_t index) const noexcept {
    if (starts != nullptr) return StartedLine(index);
    const TLineRecord& r = records[index];
    return {r.data, r.length};
  }
  TLineRecord RecordAt(std::size_t index) const noexcept {
    if (starts == nullptr) return records[index];
    const std::string_view line = StartedLine(index);
    if (line.empty()) return {nullptr, 0, TTextStore::kNoAnchor};
    return {line.data(), static_cast<uint32_t>(line.size()), textAnchor};
  }
  // The line at index of lines held by their starts.
  std::string_view StartedLine(std::size_t index) const noexcept {
    const char* const start = text + starts[index];
    if (index + 1 == count) return {start, static_cast<std::size_t>(lastEnd - start)};
    // The line end before the next line: CR LF, a lone LF or a lone CR.
    const char* end = text + starts[index + 1];
    if (end > start && end[-1] == '\n') --end;
    if (end > start && end[-1] == '\r') --end;
    return {start, static_cast<std::size_t>(end - start)};
  }
};

// How a TLineList holds its lines, and their share of the text store: records of its own
// (line_records.h), a loaded file's starts (line_starts.h), or the table of the list it was
// copied from (borrowed_lines.h). Each gives back, when it goes, the users it added to the
// store's slabs and the memory of its table. A list changes the way it holds its lines by
// taking another table (ToRecords, or a pass's fresh one).
class TLineTable {
 public:
  TLineTable(const TLineTable&) = delete;
  TLineTable& operator=(const TLineTable&) = delete;
  virtual ~TLineTable() = default;

  const TLineView& View() const noexcept { return m_view; }
  std::size_t Count() const noexcept { return m_view.count; }
  TTextStore& Store() const noexcept { return *m_store; }
  const std::shared_ptr<TTextStore>& SharedStore() const noexcept { return m_store; }

  // This table as records of its own, or nullptr when it holds its lines another way.
  virtual TLineRecords* Records() noexcept { return nullptr; }
  // This table as a loaded file's starts of its own, or nullptr.
  virtual TLineStarts* Starts() noexcept { return nullptr; }
  // Whether the table is the one of another list, whose lines' text that list holds: a pass
  // then writes its result into a table of its own rather than in place.
  virtual bool Borrowed() const noexcept { return false; }
  // Whether a copy of these lines that is rewritten whole writes its new lines into one block
  // and holds them by their starts (RewriteLines): a loaded file's lines, in their starts or
  // all empty (TEmptyLines).
  virtual bool RewritesIntoBlock() const noexcept { return m_view.starts != nullptr; }
  // The memory of the table, in bytes.
  virtual std::size_t TableBytes() const noexcept = 0;
  // The store's slabs that hold the lines' text, in increasing order (TLineList::TextSlabs).
  virtual std::vector<uint32_t> TextSlabs() const = 0;
  // Gives the store back the users that the lines add to its slabs, and the table's memory:
  // the table is empty afterwards. With forget, the store was reset and is told nothing.
  virtual void ReleaseLines(bool forget) noexcept = 0;
  // A table of records of its own with the same lines, which takes over their users; this
  // table holds none of them afterwards and is to be given up. Throws EOutOfResources
  // "Unable to insert a line" when memory runs out; this table is then as it was.
  virtual std::unique_ptr<TLineRecords> ToRecords() = 0;

 protected:
  explicit TLineTable(std::shared_ptr<TTextStore> store) noexcept : m_store(std::move(store)) {}

  // Records of the lines of view, into a fresh table of its own that holds no users yet.
  std::unique_ptr<TLineRecords> CopyRecords() const;

  std::shared_ptr<TTextStore> m_store;
  TLineView m_view;
};

// TextSlabs of lines held as records: linear in their number.
std::vector<uint32_t> RecordTextSlabs(const TLineView& lines, const TTextStore& store);
// TextSlabs of lines held by their starts: every slab from the first line's text to the last
// one's holds text of a line, or line ends that a table of starts holds with its lines.
std::vector<uint32_t> StartedTextSlabs(const TLineView& lines, const TTextStore& store);

}  // namespace vellumtrim
