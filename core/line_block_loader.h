#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/line_list.h"
#include "core/line_list_limits.h"
#include "core/line_starts.h"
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
  TBlockLoader(TLineList& list, TLineStarts& starts, TTextStore::TPlace block, std::size_t bytes,
               std::vector<uint32_t> tally) noexcept
      : m_list(&list),
        m_starts(&starts),
        m_block(block),
        m_bytes(bytes),
        m_tally(std::move(tally)),
        m_users(starts.Store(), block.data, block.anchor, m_tally.data()) {}

  // Appends the line as a record, the list going over to records first.
  void AppendRecord(std::string_view line);

  TLineList* m_list;
  // The list's table while it holds its lines by their starts, else nullptr; then its records.
  TLineStarts* m_starts;
  TLineRecords* m_records = nullptr;
  TTextStore::TPlace m_block;
  std::size_t m_bytes;
  std::vector<uint32_t> m_tally;  // the users added, slab by slab (TTextStore::TUserCount)
  TTextStore::TUserCount m_users;
};

// Inline: a load and a rewrite into a block call it for every line.
inline void TLineList::TBlockLoader::Append(std::string_view line) {
  if (line.size() > kMaxLineLength) ThrowUnableToInsert();
  if (m_starts == nullptr || !m_starts->Append(line)) AppendRecord(line);
  m_users.Count(line.data(), line.size());
}

}  // namespace vellumtrim
