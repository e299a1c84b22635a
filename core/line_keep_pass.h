#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/available_cores.h"
#include "core/line_list.h"
#include "core/line_records.h"

namespace vellumtrim {

// A copy of at least so many lines has a filter's work shared out among threads
// (TLineList::KeepLinesOnThreads).
inline constexpr std::size_t kLinesForThreads = std::size_t{1} << 20;
// How many threads such a filter, or a count of the lines it finds, shares its search among.
inline std::size_t PassThreads() noexcept { return std::clamp(AvailableCores(), 1U, 4U); }

// A pass that keeps some lines in their order. A list with a table of its own closes up in
// place; a copy still reading its list's table writes the kept lines into a fresh one.
// However the pass ends, the lines not yet looked at stay, behind the kept ones. The mark moves
// with its line as the line is looked at; one on a line not yet looked at moves up with it.
class TLineList::TKeepPass final {
 public:
  explicit TKeepPass(TLineList& list)
      : m_list(list), m_store(list.m_table->Store()), m_borrowed(list.m_table->Borrowed()) {
    if (m_borrowed) {
      m_fresh = TLineRecords::FreshFromSpare(list.m_table->SharedStore(), list.m_table->Count());
      m_out = m_fresh->Data();
    } else {
      m_records = &list.OwnRecords();
      m_out = m_records->Data();
    }
    m_lines = list.m_table->View();
  }
  TKeepPass(const TKeepPass&) = delete;
  TKeepPass& operator=(const TKeepPass&) = delete;

  ~TKeepPass() {
    TLineList& list = m_list;
    const std::size_t count = m_lines.count;
    if (m_borrowed) {
      while (m_next < count) Keep();
      m_fresh->TakeLines(m_kept);
      list.m_table = std::move(m_fresh);
      if (m_kept != count) list.NotifyReset();
      return;
    }
    if (m_kept == m_next) return;
    std::memmove(m_out + m_kept, m_out + m_next, (count - m_next) * sizeof(TLineRecord));
    m_records->CutTo(count - (m_next - m_kept));
    if (list.m_marked >= 0 && static_cast<std::size_t>(list.m_marked) >= m_next) {
      list.m_marked -= static_cast<int32_t>(m_next - m_kept);
    }
    list.NotifyReset();
  }

  // The lines the pass reads, as it reads them: a copy's go on being those of the list it was
  // copied from (a loaded file's starts among them); a list with a table of its own has gone
  // over to records, to close up in place.
  const TLineView& Lines() const noexcept { return m_lines; }
  std::size_t Next() const noexcept { return m_next; }
  std::size_t Count() const noexcept { return m_lines.count; }
  TLineRecord Line(std::size_t index) const noexcept { return m_lines.RecordAt(index); }

  // Whether the kept lines go into a fresh table rather than close up in place.
  bool WritesAFreshTable() const noexcept { return m_borrowed; }
  // For lines decided on several threads at once, each writing the records of the lines it
  // keeps and counting their users itself: the store, which they only read meanwhile, and the
  // table the kept lines go to.
  TTextStore& Store() const noexcept { return m_store; }
  TLineRecord* Out() const noexcept { return m_out; }
  // The lines from Next() up to next were decided so: `kept` of them stay, written after the
  // lines kept before, their users given to the store. keptAs(line), for one of these lines,
  // is where it stands among the kept ones from Next() on, or kNoLine when it goes: the mark
  // follows it.
  template <typename TKeptAs>
  void TakeDecided(std::size_t next, std::size_t kept, TKeptAs keptAs) noexcept {
    const int32_t marked = m_list.m_marked;
    if (marked >= 0 && static_cast<std::size_t>(marked) >= m_next &&
        static_cast<std::size_t>(marked) < next) {
      const int64_t at = keptAs(static_cast<std::size_t>(marked));
      m_list.m_marked =
          at < 0 ? kNoLine : static_cast<int32_t>(m_kept + static_cast<std::size_t>(at));
    }
    m_next = next;
    m_kept += kept;
  }

  // The line at Next() stays, or goes.
  void Keep() noexcept {
    if (static_cast<int32_t>(m_next) == m_list.m_marked) {
      m_list.m_marked = static_cast<int32_t>(m_kept);
    }
    const TLineRecord record = m_lines.RecordAt(m_next++);
    if (m_borrowed) m_store.AddUser(record.data, record.length, record.anchor);
    m_out[m_kept++] = record;
  }
  void Drop() noexcept {
    if (static_cast<int32_t>(m_next) == m_list.m_marked) m_list.m_marked = kNoLine;
    const TLineRecord record = m_lines.RecordAt(m_next++);
    if (!m_borrowed) m_store.RemoveUser(record.data, record.length, record.anchor);
  }
  void Decide(bool keep) noexcept {
    if (keep) {
      Keep();
    } else {
      Drop();
    }
  }
  // The lines from Next() up to index (not included) stay, or go.
  void DecideUpTo(std::size_t index, bool keep) noexcept {
    if (!keep) {
      DropUpTo(index);
      return;
    }
    while (m_next < index) Keep();
  }
  // Drops the lines from Next() up to index (not included): at once for a copy, whose lines'
  // text is held by the list it was copied from.
  void DropUpTo(std::size_t index) noexcept {
    if (!m_borrowed) {
      while (m_next < index) Drop();
      return;
    }
    const int32_t marked = m_list.m_marked;
    if (marked >= 0 && static_cast<std::size_t>(marked) >= m_next &&
        static_cast<std::size_t>(marked) < index) {
      m_list.m_marked = kNoLine;
    }
    m_next = index;
  }

 private:
  TLineList& m_list;
  TTextStore& m_store;
  const bool m_borrowed;
  TLineView m_lines;
  // Where the kept lines go: the list's own records (m_records), or a fresh table (m_fresh)
  // that the list takes once the pass ends.
  TLineRecords* m_records = nullptr;
  std::unique_ptr<TLineRecords> m_fresh;
  TLineRecord* m_out = nullptr;
  std::size_t m_next = 0;
  std::size_t m_kept = 0;
};

}  // namespace vellumtrim
