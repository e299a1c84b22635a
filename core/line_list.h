#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_store.h"

namespace vellumtrim {

class TLineMatcher;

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
// than its text and a table of 16 bytes per line; a loaded file's lines, and those of a copy
// of them rewritten whole, only 4 bytes each (the line's start in one block of text).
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

  int32_t LineCount() const noexcept { return static_cast<int32_t>(m_table.count); }

  // Throws EStringListError "List index out of bounds (<index>)" outside 0..LineCount-1.
  std::string GetLine(int32_t index) const;

  // The line at a valid index, without a check or a copy; valid until the list changes.
  std::string_view LineAt(int32_t index) const noexcept {
    if (m_table.starts != nullptr) return LoadedLine(static_cast<std::size_t>(index));
    const TRecord& r = m_table.records[index];
    return {r.data, r.length};
  }

  // Replaces the line at 0 <= index < LineCount. Throws EOutOfResources "Unable to insert
  // a line" when memory runs out; the line is then unchanged.
  void SetLine(int32_t index, std::string_view text);

  // Removes the line at index; an index outside the list does nothing. Throws
  // EOutOfResources "Unable to insert a line" only for a copy (Copy) whose table is not made
  // yet when memory for it runs out; the line then stays.
  void DeleteLine(int32_t index);

  void Clear() noexcept;

  // Clear, then the lines in order; observers hear of it once. On EOutOfResources the lines
  // stored before stay.
  void ReplaceAll(const std::vector<std::string_view>& lines);

  // Keeps the lines for which keep(index, line) is true, in order; keep is called once for
  // every line, from the first, with the line's index before the call. Linear; observers
  // hear of it once, if a line went. Reports its progress (work_progress.h); when a cancel
  // stops it, the lines not yet looked at stay.
  void KeepLines(const std::function<bool(int32_t, std::string_view)>& keep);
  // KeepLines with the rule "the line holds marker" (non-empty), searched for over runs of
  // lines that lie side by side in memory rather than line by line.
  void KeepLinesHolding(std::string_view marker);
  // KeepLines with the rule "the line matches" (or, inverted, "does not"), searched for over
  // runs of lines side by side in memory where the matcher can search blocks
  // (matching_lines.h).
  void KeepLinesMatching(const TLineMatcher& matcher, bool inverted);

  // Replaces each line, from the first, by the pieces rewrite(line) gives. Pieces that are
  // parts of the old line in their order are joined in place, without new memory, unless
  // another version may share those bytes. A copy of lines held by their starts that gets
  // new text for every line holds the new lines the same way. rewrite is asked once for
  // each line, in order. Linear; observers hear of it once. Reports its progress
  // (work_progress.h). On EOutOfResources, or a cancel, the lines before the one where it
  // stopped keep their new content and the others their old.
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
  // A version that holds the same lines, sharing their text: never a copy of the text. Its
  // table is the list's own until the copy first changes: a pass over every line (KeepLines,
  // RewriteLines) then writes its result into a table of its own, and any other change first
  // copies the table. The list must not change while such a copy lives unchanged. From now
  // on no pass of either list changes bytes they may share.
  std::unique_ptr<TLineList> Copy() const;
  // Exchanges the lines of the two lists; observers of each hear of it once.
  void SwapLines(TLineList& other) noexcept;

  // The line the list follows through its changes (the one its view has selected), or
  // kNoLine. Rewrites (SetLine, RewriteLines) leave the mark on its row; DeleteLine and
  // KeepLines move it with its line, to kNoLine when the line goes; Clear and the loads
  // (ReplaceAll, BeginReplaceAll) drop it. A Copy marks the same line, a NewVersion none, and
  // SwapLines exchanges the marks with the lines. Marking is no change: observers hear
  // nothing of it, and ChangeCount stays.
  static constexpr int32_t kNoLine = -1;
  int32_t MarkedLine() const noexcept { return m_marked; }
  // Marks the line at index; an index outside the list marks none.
  void MarkLine(int32_t index) noexcept {
    m_marked = index >= 0 && index < LineCount() ? index : kNoLine;
  }

  // Moves with every change that the observers hear of, so that work can tell whether it has
  // changed the list.
  uint64_t ChangeCount() const noexcept { return m_changes; }
  // The memory of the line table, in bytes.
  std::size_t TableBytes() const noexcept {
    return m_table.capacity * sizeof(TRecord) + m_table.startCapacity * sizeof(uint32_t);
  }
  // The slabs of the text store (numbered as TTextStore numbers them) that hold the lines'
  // text, in increasing order. Linear in the number of lines, or in the slabs for lines held
  // by their starts.
  std::vector<uint32_t> TextSlabs() const;
  const TTextStore& Store() const noexcept { return *m_table.store; }
  // Gives back the memory that the store keeps from versions given up, for the next one
  // (TTextStore::TGivingUp): after a while without work, or where memory is wanted elsewhere.
  void GiveBackSpareMemory() noexcept { m_table.store->GiveBackSpare(); }

 private:
  struct TRecord {
    const char* data;
    uint32_t length;
    uint32_t anchor;
  };

  class TKeepPass;
  class TLoadedLines;
  class TRecordRun;

  // TextSlabs of lines read from their starts, without a look at each line.
  std::vector<uint32_t> LoadedTextSlabs() const;
  // What the rule gave for the first lines, in order, asked before the pass that takes them:
  // the pass takes these answers rather than asking again. Pieces that are not parts of the
  // line are kept as a copy, which lives as long as the answers.
  class TAnswers final {
   public:
    static constexpr std::size_t kMost = 64;
    std::size_t Count() const noexcept { return m_asked; }
    const TLinePieces& At(std::size_t index) const noexcept { return m_pieces[index]; }
    // Keeps the answer for the next line, which is line; returns it as kept.
    const TLinePieces& Keep(const TLinePieces& pieces, std::string_view line);

   private:
    std::array<TLinePieces, kMost> m_pieces;
    std::array<std::string, kMost> m_copies;
    std::size_t m_asked = 0;
  };
  // RewriteLines for a copy of a list held by its starts: the new lines go into one block with
  // a line end after each, held by their starts too, and those that the block cannot take
  // after it as records. False, with the list as it was, when the pass is better done line by
  // line or no block can be had; answers then holds what the rule gave for the lines it asked.
  bool RewriteIntoBlock(const std::function<TLinePieces(std::string_view)>& rewrite,
                        TAnswers& answers);
  // Appends the lines from `from` on to out, which takes a share of their text; false when
  // memory runs out.
  bool AppendOldLines(TLineList& out, std::size_t from) const noexcept;

  void Append(TRecord record);
  // The line at index, however the list holds it.
  TRecord RecordAt(std::size_t index) const noexcept;
  std::string_view LoadedLine(std::size_t index) const noexcept;
  // Makes a table of records of its own: for a copy that still reads its list's table, or
  // for a list that holds a loaded file's lines by their starts.
  void OwnTable();
  // For a pass that writes a table from the start: a fresh table of the list's count, taken
  // over with the lines in it (their users already counted) once the pass ends.
  TRecord* FreshTable();
  void TakeTable(TRecord* table, std::size_t count) noexcept;
  void Reserve(std::size_t capacity);
  TRecord StoreCopy(const TLinePieces& pieces);
  void ReleaseLine(const TRecord& record) noexcept;
  // Gives up this list's share of its lines' text (not of a borrowed table's).
  void ReleaseLines() noexcept;
  void ReleaseAll() noexcept;
  void ReleaseTextHold() noexcept;
  void NotifyReset();
  void NotifyChanged(int32_t first, int32_t last);

  // How the lines are held, and where their text is: what SwapLines exchanges. A list holds
  // its lines as records, or by their starts (a loaded file's, until the list first changes),
  // or reads the table of the list it was copied from (borrowed) until it first changes.
  struct TTable {
    std::shared_ptr<TTextStore> store = std::make_shared<TTextStore>();
    TRecord* records = nullptr;  // in huge-page memory, grown in place
    // Whether the table (records, or starts) is the one of the list this one was copied
    // from: it owns no table and holds no users of the lines' text (the capacities are 0).
    bool borrowed = false;
    // A loaded file's lines, until the list first changes (records is then unused): line i
    // runs from text + starts[i] up to the line end that comes before the start of line
    // i + 1; the last line ends at lastEnd. The text lies in the region of textAnchor.
    uint32_t* starts = nullptr;  // in huge-page memory, grown in place
    std::size_t startCapacity = 0;
    const char* text = nullptr;
    const char* lastEnd = nullptr;
    uint32_t textAnchor = TTextStore::kNoAnchor;
    // The slabs from the first line's start to the last one's end, held by the list (unless
    // borrowed) while it reads its lines from their starts: line ends are read there, also
    // those of empty lines, which hold no text.
    uint32_t heldFirst = TTextStore::kNoAnchor;
    uint32_t heldLast = 0;
    // The users that the lines held by their starts (unless borrowed) add to the slabs of
    // their region, from textAnchor on, slab by slab: they are given back so, not line by
    // line.
    std::vector<uint32_t> slabUsers;
    std::size_t count = 0;
    std::size_t capacity = 0;
  };

  TTable m_table;
  uint64_t m_changes = 0;
  int32_t m_marked = kNoLine;
  std::vector<TLineListObserver*> m_observers;
};

// Read for every line by the passes, which live in files of their own.
inline std::string_view TLineList::LoadedLine(std::size_t index) const noexcept {
  const char* const start = m_table.text + m_table.starts[index];
  if (index + 1 == m_table.count) return {start, static_cast<std::size_t>(m_table.lastEnd - start)};
  // The line end before the next line: CR LF, a lone LF or a lone CR.
  const char* end = m_table.text + m_table.starts[index + 1];
  if (end > start && end[-1] == '\n') --end;
  if (end > start && end[-1] == '\r') --end;
  return {start, static_cast<std::size_t>(end - start)};
}

inline TLineList::TRecord TLineList::RecordAt(std::size_t index) const noexcept {
  if (m_table.starts == nullptr) return m_table.records[index];
  const std::string_view line = LoadedLine(index);
  if (line.empty()) return {nullptr, 0, TTextStore::kNoAnchor};
  return {line.data(), static_cast<uint32_t>(line.size()), m_table.textAnchor};
}

inline void TLineList::ReleaseLine(const TRecord& record) noexcept {
  m_table.store->RemoveUser(record.data, record.length, record.anchor);
}

}  // namespace vellumtrim

// Its own file, but a part of every list's interface (BeginReplaceAll).
#include "core/line_block_loader.h"  // IWYU pragma: export
