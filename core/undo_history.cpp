#include "core/undo_history.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace vellumtrim {

std::size_t TUndoHistory::DefaultBudget() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return kLeastBudget;
  return std::max(kLeastBudget,
                  static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageBytes));
}

TUndoHistory::TUndoHistory(TLineList& list, std::size_t budget) : m_list(list), m_budget(budget) {}

TUndoHistory::~TUndoHistory() = default;

std::size_t TUndoHistory::SlabBytes(const std::vector<uint32_t>& slabs) const {
  std::size_t bytes = 0;
  for (const uint32_t slab : slabs) bytes += m_list.Store().SlabBytes(slab);
  return bytes;
}

// What the undo steps will cost once `change` is committed, keeping the steps from firstKept
// on: their line tables, and the text they hold that the list will not show.
std::size_t TUndoHistory::CostAfter(const TPreparedChange& change, std::size_t firstKept) const {
  std::size_t bytes = m_list.TableBytes();
  std::vector<uint32_t> held = change.m_previousSlabs;
  for (std::size_t i = firstKept; i < m_undo.size(); ++i) {
    bytes += m_undo[i].lines->TableBytes();
    held.insert(held.end(), m_undo[i].slabs.begin(), m_undo[i].slabs.end());
  }
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  std::vector<uint32_t> heldAlone;
  const std::vector<uint32_t>& shown = change.m_changed.slabs;
  std::set_difference(held.begin(), held.end(), shown.begin(), shown.end(),
                      std::back_inserter(heldAlone));
  return bytes + SlabBytes(heldAlone);
}

const std::vector<uint32_t>& TUndoHistory::ShownSlabs() {
  if (m_shownChangeCount != m_list.ChangeCount()) {
    m_shownSlabs = m_list.TextSlabs();
    m_shownChangeCount = m_list.ChangeCount();
  }
  return m_shownSlabs;
}

TUndoHistory::TPreparedChange TUndoHistory::Prepare(std::unique_ptr<TLineList> changed) {
  return Prepare(std::move(changed), m_note);
}

TUndoHistory::TPreparedChange TUndoHistory::Prepare(std::unique_ptr<TLineList> changed,
                                                    std::any note) {
  // Everything that takes memory comes first: until the redo steps go, a failure changes
  // nothing.
  TPreparedChange change;
  change.m_changed.slabs = changed->TextSlabs();
  change.m_changed.lines = std::move(changed);
  change.m_changed.note = std::move(note);
  change.m_previousSlabs = ShownSlabs();
  // The step of this change stays whatever it costs; the older ones only within the budget.
  std::size_t firstKept = 0;
  while (firstKept < m_undo.size() && CostAfter(change, firstKept) > m_budget) ++firstKept;
  change.m_firstKept = firstKept;
  m_undo.reserve(m_undo.size() + 1);  // so that Commit cannot fail
  m_redo.clear();
  return change;
}

void TUndoHistory::Commit(TPreparedChange change) noexcept {
  // The note first: the list's observers may ask for it when they hear of the new lines.
  std::swap(m_note, change.m_changed.note);
  m_list.SwapLines(*change.m_changed.lines);
  m_shownSlabs = std::move(change.m_changed.slabs);
  m_shownChangeCount = m_list.ChangeCount();
  m_undo.erase(m_undo.begin(), m_undo.begin() + static_cast<std::ptrdiff_t>(change.m_firstKept));
  m_undo.push_back({std::move(change.m_changed.lines), std::move(change.m_previousSlabs),
                    std::move(change.m_changed.note)});
}

bool TUndoHistory::GiveUpRedoHolding(std::size_t least) noexcept {
  if (m_redo.empty()) return false;
  try {
    std::vector<uint32_t> redoSlabs;
    for (const TStep& step : m_redo) {
      redoSlabs.insert(redoSlabs.end(), step.slabs.begin(), step.slabs.end());
    }
    std::vector<uint32_t> heldElsewhere = ShownSlabs();
    for (const TStep& step : m_undo) {
      heldElsewhere.insert(heldElsewhere.end(), step.slabs.begin(), step.slabs.end());
    }
    for (std::vector<uint32_t>* slabs : {&redoSlabs, &heldElsewhere}) {
      std::sort(slabs->begin(), slabs->end());
      slabs->erase(std::unique(slabs->begin(), slabs->end()), slabs->end());
    }
    std::vector<uint32_t> heldAlone;
    std::set_difference(redoSlabs.begin(), redoSlabs.end(), heldElsewhere.begin(),
                        heldElsewhere.end(), std::back_inserter(heldAlone));
    // A redo step's table is its own: a filter's writes no text, but 16 bytes a line.
    std::size_t tables = 0;
    for (const TStep& step : m_redo) tables += step.lines->TableBytes();
    if (SlabBytes(heldAlone) + tables < least) return false;
  } catch (const std::bad_alloc&) {
    // Too little memory to measure them: they stay, as they would without the question.
    return false;
  }
  m_redo.clear();
  return true;
}

void TUndoHistory::Bring(std::vector<TStep>& from, std::vector<TStep>& to) {
  if (from.empty()) return;
  std::vector<uint32_t> shownSlabs = ShownSlabs();
  to.reserve(to.size() + 1);
  TStep step = std::move(from.back());
  from.pop_back();
  // Between versions of one length, as around a rewrite, a row holds the same line on both
  // sides: the mark stays on it. Otherwise the lines come back with the line they marked.
  if (step.lines->LineCount() == m_list.LineCount()) step.lines->MarkLine(m_list.MarkedLine());
  std::swap(m_note, step.note);
  m_list.SwapLines(*step.lines);
  std::swap(step.slabs, shownSlabs);
  m_shownSlabs = std::move(shownSlabs);
  m_shownChangeCount = m_list.ChangeCount();
  to.push_back(std::move(step));
}

void TUndoHistory::Undo() { Bring(m_undo, m_redo); }

void TUndoHistory::Redo() { Bring(m_redo, m_undo); }

}  // namespace vellumtrim
