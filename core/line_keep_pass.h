#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/line_list.h"

namespace vellumtrim {

// A pass that keeps some lines in their order. A list with a table of its own closes up in
// place; a copy still reading its list's table writes the kept lines into a fresh one.
// However the pass ends, the lines not yet looked at stay, behind the kept ones. The mark moves
// with its line as the line is looked at; one on a line not yet looked at moves up with it.
class TLineList::TKeepPass final {
 public:
  explicit TKeepPass(TLineList& list) : m_list(list), m_count(list.m_table.count) {
    if (list.m_table.borrowed) {
      m_out = list.FreshTable();
    } else {
      list.OwnTable();
      m_out = list.m_table.records;
    }
  }
  TKeepPass(const TKeepPass&) = delete;
  TKeepPass& operator=(const TKeepPass&) = delete;

  ~TKeepPass() {
    TLineList& list = m_list;
    if (list.m_table.borrowed) {
      while (m_next < m_count) Keep();
      list.TakeTable(m_out, m_kept);
      if (m_kept != m_count) list.NotifyReset();
      return;
    }
    if (m_kept == m_next) return;
    std::memmove(m_out + m_kept, m_out + m_next, (m_count - m_next) * sizeof(TRecord));
    list.m_table.count -= m_next - m_kept;
    if (list.m_marked >= 0 && static_cast<std::size_t>(list.m_marked) >= m_next) {
      list.m_marked -= static_cast<int32_t>(m_next - m_kept);
    }
    list.NotifyReset();
  }

  std::size_t Next() const noexcept { return m_next; }
  std::size_t Count() const noexcept { return m_count; }
  TRecord Line(std::size_t index) const noexcept { return m_list.RecordAt(index); }

  // The line at Next() stays, or goes.
  void Keep() noexcept {
    if (static_cast<int32_t>(m_next) == m_list.m_marked) {
      m_list.m_marked = static_cast<int32_t>(m_kept);
    }
    const TRecord record = m_list.RecordAt(m_next++);
    if (m_list.m_table.borrowed)
      m_list.m_table.store->AddUser(record.data, record.length, record.anchor);
    m_out[m_kept++] = record;
  }
  void Drop() noexcept {
    if (static_cast<int32_t>(m_next) == m_list.m_marked) m_list.m_marked = kNoLine;
    const TRecord record = m_list.RecordAt(m_next++);
    if (!m_list.m_table.borrowed) m_list.ReleaseLine(record);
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
    if (!m_list.m_table.borrowed) {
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
  TRecord* m_out = nullptr;  // where the kept lines go: the list's own table, or a fresh one
  const std::size_t m_count;
  std::size_t m_next = 0;
  std::size_t m_kept = 0;
};

}  // namespace vellumtrim
