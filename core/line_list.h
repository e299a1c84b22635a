#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_table.h"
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

  TLineList();
  TLineList(const TLineList&) = delete;
  TLineList& operator=(const TLineList&) = delete;
  ~TLineList();

  int32_t LineCount() const noexcept { return static_cast<int32_t>(m_table->Count()); }

  // Throws EStringListError "List index out of bounds (<index>)" outside 0..LineCount-1.
  std::string GetLine(int32_t index) const;

  // The line at a valid index, without a check or a copy; valid until the list changes.
  std::string_view LineAt(int32_t index) const noexcept {
    return m_table->View().LineAt(static_cast<std::size_t>(index));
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

  // How far a count of the lines that match has come (CountLinesMatching): read by another
  // thread while it runs, which stops it with `stop`.
  struct TMatchCount {
    std::atomic<std::size_t> matched{0};
    std::atomic<std::size_t> searched{0};
    std::atomic<bool> stop{false};
  };
  // What a line the matcher of a count finds counts for: how many lines a change would make of
  // it, or 0 for one it would leave as it was.
  using TLineWeight = std::function<std::size_t(std::string_view)>;
  // Counts into `count` the lines the matcher matches, searched for as KeepLinesMatching
  // searches them, a long list cut into parts that twins of the matcher search at once, one
  // thread a part, as a filter's pass does; with a weight, each counts for what the weight
  // gives, each thread asking a copy of its own. Only reads the list, which must not change
  // meanwhile. True once every line is counted, false when `stop` ended it first. Throws what
  // the matcher or the weight throws (memory, a pattern's limits), after every thread has
  // stopped.
  bool CountLinesMatching(const TLineMatcher& matcher, TMatchCount& count,
                          const TLineWeight& weight = {}) const;

  // Replaces each line, from the first, by the pieces rewrite(line) gives. Pieces that are
  // parts of the old line in their order are joined in place, without new memory, unless
  // another version may share those bytes. A copy of lines held by their starts that gets
  // new text for every line holds the new lines the same way. rewrite is asked once for
  // each line, in order. Linear; observers hear of it once. Reports its progress
  // (work_progress.h). On EOutOfResources, or a cancel, the lines before the one where it
  // stopped keep their new content and the others their old.
  void RewriteLines(const std::function<TLinePieces(std::string_view)>& rewrite);

  // Replaces each line, from the first, by the lines split(line) gives: zero or more parts of
  // it, in order. With holds, a matcher of every line that gives any, only the lines it finds
  // (searched for as KeepLinesMatching searches them) are asked. A long list is cut into parts
  // that threads split at once, each with a copy of split (and a twin of holds), asked once for
  // each line of its part, in order; what the parts give is joined in order. Linear; observers
  // hear of it once. The mark goes to the first line its line gave, to kNoLine when it gave none.
  // Reports its progress (work_progress.h). On EOutOfResources "Unable to insert a line" (memory,
  // or more lines than a list holds), or a cancel, the list stays as it was.
  void SplitLines(const std::function<std::span<const std::string_view>(std::string_view)>& split,
                  const TLineMatcher* holds = nullptr);

  // The lines at the places order gives, in that order, each place at most once: a sort, or
  // a choice of lines that a pass in order cannot make. Linear; observers hear of it once. The
  // mark follows its line, to kNoLine when the line goes. Throws EOutOfResources "Unable to
  // insert a line" when memory for the new table runs out; the list is then as it was.
  void ArrangeLines(const std::vector<uint32_t>& order);

  // The lines as the passes read them, valid until the list changes.
  const TLineView& View() const noexcept { return m_table->View(); }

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
  // When `same`, a version sharing the store, holds the lines of this freshly loaded list in
  // the same bytes (the file read again), this list takes up that text and gives its own back
  // to the store, as its spare for the next change (TTextStore::TGivingUp): a file read anew
  // as it was costs no second text. True then; the lines are the same either way, and no
  // observer hears of it. Linear in the text.
  bool ShareTextOf(const TLineList& same) noexcept;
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
  std::size_t TableBytes() const noexcept { return m_table->TableBytes(); }
  // The slabs of the text store (numbered as TTextStore numbers them) that hold the lines'
  // text, in increasing order. Linear in the number of lines, or in the slabs for lines held
  // by their starts.
  std::vector<uint32_t> TextSlabs() const { return m_table->TextSlabs(); }
  const TTextStore& Store() const noexcept { return m_table->Store(); }
  // Gives back the memory that the store keeps from versions given up, for the next one
  // (TTextStore::TGivingUp): after a while without work, or where memory is wanted elsewhere.
  void GiveBackSpareMemory() noexcept { m_table->Store().GiveBackSpare(); }

 private:
  class TAnswers;
  class TKeepPass;
  class TLoadedLines;
  class TRecordRun;

  // KeepLinesMatching from the pass's next line up to last, in order on this thread; and for
  // a long copy all of them with the work shared out among threads.
  static void KeepLinesInOrder(TKeepPass& pass, const TLineMatcher& matcher, bool inverted,
                               std::size_t last);
  static void KeepLinesOnThreads(TKeepPass& pass, const TLineMatcher& matcher, bool inverted);

  explicit TLineList(std::shared_ptr<TTextStore> store);

  // The table as records of its own, which it becomes first when it holds its lines another
  // way: for a change that is not a pass over every line. Throws EOutOfResources "Unable to
  // insert a line" when memory runs out; the list is then as it was.
  TLineRecords& OwnRecords();

  // RewriteLines for a copy of a list held by its starts, or of empty lines
  // (TLineTable::RewritesIntoBlock): the new lines go into one block with
  // a line end after each, held by their starts too, and those that the block cannot take
  // after it as records. False, with the list as it was, when the pass is better done line by
  // line or no block can be had; answers then holds what the rule gave for the lines it asked.
  bool RewriteIntoBlock(const std::function<TLinePieces(std::string_view)>& rewrite,
                        TAnswers& answers);
  // Appends the lines from `from` on to out, which takes a share of their text; false when
  // memory runs out.
  bool AppendOldLines(TLineList& out, std::size_t from) const noexcept;

  TLineRecord StoreCopy(const TLinePieces& pieces);
  void ReleaseLine(const TLineRecord& record) noexcept {
    m_table->Store().RemoveUser(record.data, record.length, record.anchor);
  }
  // Gives up the lines, and the list's share of their text; the table stays, empty.
  void ReleaseAll() noexcept;
  // After ReleaseAll: the table is one of records, ready for the lines that come next (where
  // the memory for that small change can be had).
  void StartRecords() noexcept;
  void NotifyReset();
  void NotifyChanged(int32_t first, int32_t last);

  // How the lines are held, and where their text is: what SwapLines exchanges. Never null.
  std::unique_ptr<TLineTable> m_table;
  uint64_t m_changes = 0;
  int32_t m_marked = kNoLine;
  std::vector<TLineListObserver*> m_observers;
};

}  // namespace vellumtrim

// Its own file, but a part of every list's interface (BeginReplaceAll).
#include "core/line_block_loader.h"  // IWYU pragma: export
