#pragma once

#include <chrono>

#include "core/line_list.h"

namespace vellumtrim {

// When the memory that a list's text store keeps from the versions given up (its spare,
// TTextStore::TGivingUp) goes back to the system. The spare spares the next change the cost
// of fresh memory, but the system cannot use it meanwhile: it goes once the list has been
// kKeptWithoutWork without work, and before a save, whose file's pages in the system's cache
// want memory more than the next change does (they take the spare's pages, which cost little
// while the system still has them at hand). The list's owner tells it of both, and only while
// no work runs on the list: work on another thread has the store meanwhile (text_store.h).
class TSpareMemory final {
 public:
  static constexpr std::chrono::milliseconds kKeptWithoutWork{30'000};

  explicit TSpareMemory(TLineList& lines) noexcept : m_lines(lines) {}

  // The list has gone kKeptWithoutWork without work.
  void Idle() noexcept { m_lines.GiveBackSpareMemory(); }
  // A save of the list is about to start.
  void BeforeSave() noexcept { m_lines.GiveBackSpareMemory(); }

 private:
  TLineList& m_lines;
};

}  // namespace vellumtrim
