#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// The lines a list shows, read-only: what the view, the inspector and the handlers may see
// of a list that another owns (the window's belongs to TListWork, ui/work/list_work.h). It
// can neither change the lines nor make versions of them, so reading it is safe while the
// owner's work changes a version on another thread (text_store.h).
class TShownLines final {
 public:
  // A view of `lines`, which must outlive it.
  TShownLines(TLineList& lines) noexcept : m_lines(lines) {}  // NOLINT: a view of any list

  int32_t LineCount() const noexcept { return m_lines.LineCount(); }
  // The line at a valid index, without a check or a copy; valid until the list changes.
  std::string_view LineAt(int32_t index) const noexcept { return m_lines.LineAt(index); }
  // Throws EStringListError "List index out of bounds (<index>)" outside 0..LineCount-1.
  std::string GetLine(int32_t index) const { return m_lines.GetLine(index); }

  // How many lines the matcher matches, or what they count for by a weight, counted on the
  // calling thread and those of the pass (TLineList::CountLinesMatching); the lines must not
  // change meanwhile.
  bool CountLinesMatching(const TLineMatcher& matcher, TLineList::TMatchCount& count,
                          const TLineList::TLineWeight& weight = {}) const {
    return m_lines.CountLinesMatching(matcher, count, weight);
  }

  // The line the view's selection stays on (TLineList::MarkedLine). Marking is no change of
  // the lines: observers hear nothing of it.
  int32_t MarkedLine() const noexcept { return m_lines.MarkedLine(); }
  void MarkLine(int32_t index) const noexcept { m_lines.MarkLine(index); }

  // Watching changes no line.
  void AddObserver(TLineListObserver* observer) const { m_lines.AddObserver(observer); }
  void RemoveObserver(TLineListObserver* observer) const { m_lines.RemoveObserver(observer); }

 private:
  TLineList& m_lines;
};

}  // namespace vellumtrim
