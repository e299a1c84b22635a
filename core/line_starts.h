#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/line_table.h"

namespace vellumtrim {

// A loaded file's lines by their starts into its one text block, 4 bytes a line (TLineView),
// until the list first changes: filled by a TLineList::TBlockLoader, in order. A file of empty
// lines only writes no starts (OnlyEvenEmptyLines): its loader holds it as TEmptyLines. The users
// that the lines add to the slabs of their region are held slab by slab and given back so, not line
// by line; and while the table lives it holds every slab from its first line's start to its
// last one's end, as line ends are read there too, also those of empty lines, which hold no
// text.
class TLineStarts final : public TLineTable {
 public:
  explicit TLineStarts(std::shared_ptr<TTextStore> store) noexcept : TLineTable(std::move(store)) {}
  ~TLineStarts() override;

  // Room for `capacity` starts; false when memory runs out.
  bool MapStarts(std::size_t capacity) noexcept;
  // The lines to come lie in block, a region of the store.
  void BeginText(TTextStore::TPlace block) noexcept;
  // Appends the line by its start when it follows the line before with exactly one line end
  // between them; false otherwise, with the table as it was. Throws EOutOfResources "Unable to
  // insert a line" when the table can take no more.
  bool Append(std::string_view line);
  // Whether every line appended so far is empty, each one line end of the same length after
  // the one before (a file of line ends only, or its beginning): their starts follow from the
  // first and are not written until a line that is not so comes (or ToRecords, or
  // WriteLeadingStarts). The lines are not to be read meanwhile.
  bool OnlyEvenEmptyLines() const noexcept { return m_evenEmpty; }
  // Writes the starts of those lines; the table holds its lines as any other from then on.
  void WriteLeadingStarts() noexcept;
  // Once the lines are in, and their starts written: tally is the users they added, slab by
  // slab from the region's first (TTextStore::TUserCount). Holds the slabs between the lines,
  // and gives back the room for starts that the lines did not need.
  void EndLoad(std::vector<uint32_t> tally) noexcept;

  // When `same` holds these lines at the same starts of the same bytes (a file read again),
  // the lines go over to its text, holding their users there, and their own text gives up its
  // slabs: true then. Linear in the bytes; the table is as it was otherwise. Both texts begin
  // their regions, as every text of starts does (BeginText).
  bool MoveToTextOf(const TLineView& same) noexcept;

  TLineStarts* Starts() noexcept override { return this; }
  std::size_t TableBytes() const noexcept override { return m_capacity * sizeof(uint32_t); }
  std::vector<uint32_t> TextSlabs() const override { return StartedTextSlabs(m_view, *m_store); }
  void ReleaseLines(bool forget) noexcept override;
  std::unique_ptr<TLineRecords> ToRecords() override;

 private:
  void Grow();
  void ReleaseTextHold() noexcept;
  void SetStarts(uint32_t* starts, std::size_t capacity) noexcept {
    m_starts = starts;
    m_capacity = capacity;
    m_view.starts = starts;
  }

  // True while the lines are even empty ones (OnlyEvenEmptyLines): the first starts at
  // m_firstStart, each next m_step bytes on.
  bool KeepsEvenEmptyLines(bool empty, std::size_t offset) noexcept;

  uint32_t* m_starts = nullptr;  // in huge-page memory, grown in place
  std::size_t m_capacity = 0;
  bool m_evenEmpty = true;
  std::size_t m_firstStart = 0;
  std::size_t m_step = 0;
  uint32_t m_heldFirst = TTextStore::kNoAnchor;
  uint32_t m_heldLast = 0;
  std::vector<uint32_t> m_slabUsers;  // from the view's textAnchor on
};

// Inline: a load and a rewrite into a block call it for every line.
inline bool TLineStarts::Append(std::string_view line) {
  const char* const data = line.data();
  if (m_starts == nullptr || data == nullptr || data < m_view.lastEnd) return false;
  const auto offset = static_cast<std::size_t>(data - m_view.text);
  if (offset > UINT32_MAX) return false;
  if (m_view.count > 0) {
    // The line before must read back as it was given: what lies between must be one line
    // end, which StartedLine takes off (and a search over the text finds there,
    // matching_lines.h). An empty line before ends where it starts.
    const char* const before =
        m_evenEmpty ? m_view.lastEnd : m_view.text + m_starts[m_view.count - 1];
    const char* end = data;
    if (end > before && end[-1] == '\n') --end;
    if (end > before && end[-1] == '\r') --end;
    if (end != m_view.lastEnd || end == data) return false;
  }
  if (m_view.count == m_capacity) Grow();
  if (m_evenEmpty && !KeepsEvenEmptyLines(line.empty(), offset)) WriteLeadingStarts();
  if (!m_evenEmpty) m_starts[m_view.count] = static_cast<uint32_t>(offset);
  ++m_view.count;
  m_view.lastEnd = data + line.size();
  return true;
}

inline bool TLineStarts::KeepsEvenEmptyLines(bool empty, std::size_t offset) noexcept {
  if (!empty) return false;
  const std::size_t count = m_view.count;
  if (count == 0) {
    m_firstStart = offset;
  } else if (count == 1) {
    m_step = offset - m_firstStart;
  } else if (offset != m_firstStart + count * m_step) {
    return false;
  }
  return true;
}

}  // namespace vellumtrim
