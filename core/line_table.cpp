/*
 * Turns a table's lines into records, and lists the store slabs that hold their text. The copy
 * reads through the view, so records and starts both serve as its source. Records may lie in
 * different regions, so their slabs are gathered line by line; started lines share one region, so
 * the outermost lines with text give the range.
 */
#include "core/line_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/line_records.h"
#include "core/prefault_thread.h"
#include "core/work_progress.h"

namespace vellumtrim {

std::unique_ptr<TLineRecords> TLineTable::CopyRecords() const {
  std::unique_ptr<TLineRecords> copy = TLineRecords::Fresh(m_store, m_view.count);
  TLineRecord* const table = copy->Data();
  {
    TPrefaultThread prefault(reinterpret_cast<char*>(table), m_view.count * sizeof(TLineRecord));
    for (std::size_t first = 0; first < m_view.count; first += kUnitsPerReport) {
      prefault.Reached(first * sizeof(TLineRecord));
      const std::size_t last = std::min(m_view.count, first + kUnitsPerReport);
      if (m_view.starts == nullptr) {
        std::memcpy(table + first, m_view.records + first, (last - first) * sizeof(TLineRecord));
      } else {
        // An empty started line becomes a null record without an anchor, so its place in the text
        // is not kept.
        for (std::size_t i = first; i < last; ++i) table[i] = m_view.RecordAt(i);
      }
    }
  }
  copy->TakeLines(m_view.count);
  return copy;
}

std::vector<uint32_t> RecordTextSlabs(const TLineView& lines, const TTextStore& store) {
  std::vector<bool> used(store.SlabCount());
  std::pair<uint32_t, uint32_t> previous{1, 0};  // none
  for (std::size_t i = 0; i < lines.count; ++i) {
    const TLineRecord r = lines.RecordAt(i);
    // An empty line's anchor may be anything, so it must not reach SlabsOf.
    if (r.length == 0 || r.anchor == TTextStore::kNoAnchor) continue;
    const std::pair<uint32_t, uint32_t> slabs = store.SlabsOf(r.data, r.length, r.anchor);
    if (slabs == previous) continue;  // neighbouring lines mostly share their slab
    for (uint32_t slab = slabs.first; slab <= slabs.second; ++slab) used[slab] = true;
    previous = slabs;
  }
  std::vector<uint32_t> slabs;
  // Scanning the marks gives increasing order without duplicates, however the lines are ordered.
  for (uint32_t slab = 0; slab < used.size(); ++slab) {
    if (used[slab]) slabs.push_back(slab);
  }
  return slabs;
}

std::vector<uint32_t> StartedTextSlabs(const TLineView& lines, const TTextStore& store) {
  // The lines lie in order in one region, without a look at each line.
  std::size_t first = 0;
  while (first < lines.count && lines.StartedLine(first).empty()) ++first;
  if (first == lines.count) return {};
  // Some line has text here, so the backward search stops at first at the latest.
  std::size_t last = lines.count - 1;
  while (lines.StartedLine(last).empty()) --last;
  const std::string_view firstLine = lines.StartedLine(first);
  const std::string_view lastLine = lines.StartedLine(last);
  const uint32_t from = store.SlabsOf(firstLine.data(), firstLine.size(), lines.textAnchor).first;
  const uint32_t to = store.SlabsOf(lastLine.data(), lastLine.size(), lines.textAnchor).second;
  // Both ends count: slabs 3 to 5 need 5 - 3 + 1 = 3 entries.
  std::vector<uint32_t> slabs(to - from + 1);
  std::iota(slabs.begin(), slabs.end(), from);
  return slabs;
}

}  // namespace vellumtrim
