#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/line_list.h"

namespace vellumtrim {

// The changes of a line list that can be undone and redone. A step keeps the lines the list
// held on one side of a change, as a version sharing the list's text store: it costs its
// line table and the text that only it still holds, never a copy of the file.
//
// The step of the last change is always kept, whatever its size: it holds what the list held
// a moment ago, which costs nothing new. Older steps are kept while the whole history stays
// within a budget, the oldest going first. Recording a change either keeps its step or fails
// with the list as it was. Undo and Redo swap the list's content with a step's, which the
// list's observers hear of as one reset. The marked line
// (TLineList::MarkedLine) stays on its row when both sides hold as many lines; otherwise it is
// the one the brought-back lines had marked when they were last shown (or, after a change, the
// line the change moved the mark to).
//
// Each version may carry a note of its owner's about its lines (the form of the file they came
// from, say), which goes with them wherever they go: the note of the lines on show is Note().
class TUndoHistory final {
 public:
  static constexpr std::size_t kLeastBudget = std::size_t{256} << 20;

  // The budget of the steps older than the last: the larger of kLeastBudget and a quarter of
  // the machine's physical memory.
  static std::size_t DefaultBudget() noexcept;

  // A change made and measured, ready to be shown (see Prepare).
  class TPreparedChange;

  // Keeps the history of `list`, which must outlive it.
  explicit TUndoHistory(TLineList& list, std::size_t budget = DefaultBudget());
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;
  ~TUndoHistory();

  // The first half of recording a change: `changed`, a version of the list (TLineList::Copy
  // or NewVersion) holding the lines the list is to show, is measured, the redo steps go,
  // and so do the oldest undo steps that would take the history over its budget. Linear in
  // the lines; may run on the thread that made `changed`, while the list's own thread leaves
  // list and history alone. Throws std::bad_alloc when memory runs out, with the history and
  // the list as they were: the change is then not to be made.
  TPreparedChange Prepare(std::unique_ptr<TLineList> changed);
  // The same with the note of the changed lines; without one they keep the shown lines' note.
  TPreparedChange Prepare(std::unique_ptr<TLineList> changed, std::any note);
  // The second half, on the list's own thread: the list takes the prepared lines, and what it
  // held becomes the newest undo step.
  void Commit(TPreparedChange change) noexcept;

  bool CanUndo() const noexcept { return !m_undo.empty(); }
  bool CanRedo() const noexcept { return !m_redo.empty(); }
  std::size_t UndoCount() const noexcept { return m_undo.size(); }
  // The note of the lines on show; empty until a change brings one.
  const std::any& Note() const noexcept { return m_note; }
  // The same, for the owner to amend what it knows about the lines on show (not the lines).
  std::any& Note() noexcept { return m_note; }

  // Gives up the redo steps when the memory that they alone hold (their line tables, and the
  // text no other version holds) comes to `least` bytes or more, before a change is made rather
  // than once it is prepared: their memory then serves the change as the store's spare
  // (TTextStore::TGivingUp) instead of adding to its peak. True when they went. On the thread that
  // may change the list, as Prepare.
  bool GiveUpRedoHolding(std::size_t least) noexcept;

  // Brings back the lines before the last change not undone; nothing when there is none.
  // Throws std::bad_alloc, changing nothing, when memory runs out.
  void Undo();
  // Brings back the lines after the last change undone; nothing when there is none.
  void Redo();

 private:
  // Lines on one side of a change, with the slabs of the text store that hold their text.
  struct TStep {
    std::unique_ptr<TLineList> lines;
    std::vector<uint32_t> slabs;
    std::any note;
  };

  std::size_t SlabBytes(const std::vector<uint32_t>& slabs) const;
  std::size_t CostAfter(const TPreparedChange& change, std::size_t firstKept) const;
  const std::vector<uint32_t>& ShownSlabs();
  void Bring(std::vector<TStep>& from, std::vector<TStep>& to);

  TLineList& m_list;
  const std::size_t m_budget;
  std::vector<TStep> m_undo;  // oldest first
  std::vector<TStep> m_redo;  // the next to redo last
  std::any m_note;            // of the lines on show
  // The slabs that hold the list's present text, measured when the list's change count was
  // m_shownChangeCount.
  std::vector<uint32_t> m_shownSlabs;
  uint64_t m_shownChangeCount = UINT64_MAX;
};

class TUndoHistory::TPreparedChange final {
 public:
  TPreparedChange(TPreparedChange&&) noexcept = default;
  TPreparedChange& operator=(TPreparedChange&&) noexcept = default;

 private:
  friend class TUndoHistory;
  TPreparedChange() = default;

  TStep m_changed;
  std::vector<uint32_t> m_previousSlabs;
  std::size_t m_firstKept = 0;  // the older steps before it go at Commit
};

}  // namespace vellumtrim
