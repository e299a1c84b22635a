#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_list.h"
#include "core/line_list_limits.h"
#include "core/text_store.h"

namespace vellumtrim {

// Fills a fresh list from one text block. Append views into Data() in order; the
// destructor (or Finish) releases the unused part of the block and tells the observers.
class TLineList::TBlockLoader final {
 public:
  TBlockLoader(const TBlockLoader&) = delete;
  TBlockLoader& operator=(const TBlockLoader&) = delete;
  ~TBlockLoader() { Finish(); }

  char* Data() const noexcept { return m_block.data; }
  // The views must not overlap: each line owns its bytes, which a rewrite may change in
  // place. Throws EOutOfResources "Unable to insert a line" when the list can take no more.
  void Append(std::string_view line);
  void Finish() noexcept;

 private:
  friend class TLineList;
  TBlockLoader(TLineList& list, TTextStore::TPlace block, std::size_t bytes,
               std::vector<uint32_t> tally) noexcept
      : m_list(&list),
        m_block(block),
        m_bytes(bytes),
        m_tally(std::move(tally)),
        m_users(*list.m_table.store, block.data, block.anchor, m_tally.data()) {}

  // Appends the line by its start, when the list holds its lines so and the line follows the
  // one before with exactly one line end between them; false otherwise.
  bool AppendStart(std::string_view line);
  // Makes room for more starts.
  void GrowStarts();

  TLineList* m_list;
  TTextStore::TPlace m_block;
  std::size_t m_bytes;
  std::vector<uint32_t> m_tally;  // the users added, slab by slab (TTextStore::TUserCount)
  TTextStore::TUserCount m_users;
};

// Inline: a load and a rewrite into a block call them for every line.
inline void TLineList::TBlockLoader::Append(std::string_view line) {
  if (line.size() > kMaxLineLength) ThrowUnableToInsert();
  if (!AppendStart(line)) {
    // Held as records from here on.
    m_list->Append({line.empty() ? nullptr : line.data(), static_cast<uint32_t>(line.size()),
                    line.empty() ? TTextStore::kNoAnchor : m_block.anchor});
  }
  m_users.Count(line.data(), line.size());
}

inline bool TLineList::TBlockLoader::AppendStart(std::string_view line) {
  TLineList& list = *m_list;
  const char* const data = line.data();
  if (list.m_table.starts == nullptr || data == nullptr || data < list.m_table.lastEnd)
    return false;
  const auto offset = static_cast<std::size_t>(data - list.m_table.text);
  if (offset > UINT32_MAX) return false;
  if (list.m_table.count > 0) {
    // The line before must read back as it was given: what lies between must be one line
    // end, which LoadedLine takes off (and a search over the text finds there, matching_lines.h).
    const char* const before = list.m_table.text + list.m_table.starts[list.m_table.count - 1];
    const char* end = data;
    if (end > before && end[-1] == '\n') --end;
    if (end > before && end[-1] == '\r') --end;
    if (end != list.m_table.lastEnd || end == data) return false;
  }
  if (list.m_table.count == list.m_table.startCapacity) GrowStarts();
  list.m_table.starts[list.m_table.count++] = static_cast<uint32_t>(offset);
  list.m_table.lastEnd = data + line.size();
  return true;
}

}  // namespace vellumtrim
