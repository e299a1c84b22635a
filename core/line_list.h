#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_store.h"

namespace vellumtrim {

// Told about every change of a TLineList, once per change and after it.
class TLineListObserver {
 public:
  virtual ~TLineListObserver() = default;
  // Lines were added, removed or replaced wholesale; any index may now hold another line.
  virtual void LinesReset() = 0;
  // The lines first..last (inclusive) have new content; the count is unchanged.
  virtual void LinesChanged(int32_t first, int32_t last) = 0;
};

// A rewritten line given as up to three pieces to be joined; a piece may point into the
// line being rewritten.
struct TLinePieces {
  std::string_view part[3];
  int count = 0;
};

// The ordered list of lines being edited, 0-based. Lines are byte strings that never hold
// a 0 byte: a text stored with one is cut there. Lines are kept as views into large text
// blocks and copied only when rewritten, so a list of ten million lines costs little more
// than its text and a table of 16 bytes per line.
//
// Versions of a list (NewVersion, Copy) share its text store: a line's text is held once
// however many versions hold the line. Which thread may change them is the store's rule
// (text_store.h).
class TLineList final {
 public:
  class TBlockLoader;

  TLineList() = default;
  TLineList(const TLineList&) = delete;
  TLineList& operator=(const TLineList&) = delete;
  ~TLineList();

  int32_t LineCount() const noexcept { return static_cast<int32_t>(m_count); }

  // Throws EStringListError "List index out of bounds (<index>)" outside 0..LineCount-1.
  std::string GetLine(int32_t index) const;

  // The line at a valid index, without a check or a copy; valid until the list changes.
  std::string_view LineAt(int32_t index) const noexcept {
    const TRecord& r = m_records[index];
    return {r.data, r.length};
  }

  // Replaces the line at 0 <= index < LineCount. Throws EOutOfResources "Unable to insert
  // a line" when memory runs out; the line is then unchanged.
  void SetLine(int32_t index, std::string_view text);

  // Removes the line at index; an index outside the list does nothing.
  void DeleteLine(int32_t index) noexcept;

  void Clear() noexcept;

  // Clear, then the lines in order; observers hear of it once. On EOutOfResources the lines
  // stored before stay.
  void ReplaceAll(const std::vector<std::string_view>& lines);

  // Keeps the lines for which keep(index, line) is true, in order; keep is called once for
  // every line, from the first, with the line's index before the call. Linear; observers
  // hear of it once, if a line went. Reports its progress (work_progress.h); when a cancel
  // stops it, the lines not yet looked at stay.
  void KeepLines(const std::function<bool(int32_t, std::string_view)>& keep);

  // Replaces each line, from the first, by the pieces rewrite(line) gives. Pieces that are
  // parts of the old line in their order are joined in place, without new memory, unless
  // another version may share those bytes. Linear; observers hear of it once. Reports its
  // progress (work_progress.h). On EOutOfResources, or a cancel, the lines before the one
  // where it stopped keep their new content and the others their old.
  void RewriteLines(const std::function<TLinePieces(std::string_view)>& rewrite);

  // Replaces the whole list by lines that lie in one text block of `bytes` bytes, which the
  // loader hands out for the caller to fill. The list is cleared only once the block and
  // the line table for it are allocated, so an EOutOfResources from here leaves it as it was
  // and tells no observer.
  TBlockLoader BeginReplaceAll(std::size_t bytes);

  void AddObserver(TLineListObserver* observer);
  void RemoveObserver(TLineListObserver* observer);

  // An empty list without observers that shares this list's text store.
  std::unique_ptr<TLineList> NewVersion() const;
  // A version that holds the same lines, sharing their text: costs a line table, never a
  // copy of the text. From now on no pass of either list changes bytes they may share.
  // Throws EOutOfResources "Unable to insert a line" when the table cannot be had.
  std::unique_ptr<TLineList> Copy() const;
  // Exchanges the lines of the two lists; observers of each hear of it once.
  void SwapLines(TLineList& other) noexcept;

  // Moves with every change that the observers hear of, so that work can tell whether it has
  // changed the list.
  uint64_t ChangeCount() const noexcept { return m_changes; }
  // The memory of the line table, in bytes.
  std::size_t TableBytes() const noexcept { return m_capacity * sizeof(TRecord); }
  // The slabs of the text store (numbered as TTextStore numbers them) that hold the lines'
  // text, in increasing order. Linear in the number of lines.
  std::vector<uint32_t> TextSlabs() const;
  const TTextStore& Store() const noexcept { return *m_store; }

 private:
  struct TRecord {
    const char* data;
    uint32_t length;
    uint32_t anchor;
  };

  void Append(TRecord record);
  void Reserve(std::size_t capacity);
  TRecord StoreCopy(const TLinePieces& pieces);
  void ReleaseLine(const TRecord& record) noexcept;
  void ReleaseAll() noexcept;
  void NotifyReset();
  void NotifyChanged(int32_t first, int32_t last);

  std::shared_ptr<TTextStore> m_store = std::make_shared<TTextStore>();
  TRecord* m_records = nullptr;  // in huge-page memory, grown in place
  std::size_t m_count = 0;
  std::size_t m_capacity = 0;
  uint64_t m_changes = 0;
  std::vector<TLineListObserver*> m_observers;
};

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
  TBlockLoader(TLineList& list, TTextStore::TPlace block, std::size_t bytes)
      : m_list(&list), m_block(block), m_bytes(bytes) {}

  TLineList* m_list;
  TTextStore::TPlace m_block;
  std::size_t m_bytes;
};

}  // namespace vellumtrim
