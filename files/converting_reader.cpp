/*
 * Passes converted blocks from a worker to the taker through a ring of two slots. The counts of
 * blocks filled and taken only grow, and a count modulo the slots picks the slot. The mutex guards
 * the counts and the stop flag; the texts are used outside it, since the counts leave each slot to
 * one side at a time.
 */
#include "files/converting_reader.h"

#include <system_error>
#include <utility>

#include "core/available_cores.h"

namespace vellumtrim {

TConvertingReader::TConvertingReader(TBlockReader& reader, TConvert convert)
    : m_reader(reader), m_convert(std::move(convert)) {
  // On one core the thread would only add its wake-ups.
  if (AvailableCores() < 2) return;
  try {
    m_thread = TWorkerThread([this] { ConvertAhead(); });
  } catch (const std::system_error&) {
    // No thread to be had: convert when asked.
  }
}

TConvertingReader::~TConvertingReader() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

bool TConvertingReader::Fill(TSlot& slot) noexcept {
  slot.length = 0;
  slot.end = false;
  slot.error = nullptr;
  try {
    const std::string_view block = m_reader.Next();
    if (block.empty()) {
      slot.end = true;
    } else {
      slot.length = m_convert(block, slot.text);
    }
  } catch (...) {
    // An exception leaving the worker's body would end the program, so it waits in the slot for
    // Next to throw it.
    slot.error = std::current_exception();
  }
  return slot.end || slot.error;
}

std::optional<std::string_view> TConvertingReader::Out(const TSlot& slot) const {
  if (slot.error) std::rethrow_exception(slot.error);
  if (slot.end) return std::nullopt;
  return std::string_view(slot.text.Data(), slot.length);
}

std::optional<std::string_view> TConvertingReader::Next() {
  if (!m_thread.joinable()) {
    TSlot& slot = m_slots[0];
    if (!m_last) m_last = Fill(slot);
    return Out(slot);
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  // The worker ended after filling this slot, so a wait for another would never return.
  if (m_last) return Out(m_slots[(m_taken - 1) % kSlots]);
  m_changed.wait(lock, [this] { return m_filled > m_taken; });
  const TSlot& slot = m_slots[m_taken % kSlots];
  ++m_taken;
  m_last = slot.end || slot.error;
  lock.unlock();
  // The slot taken before is free again.
  m_changed.notify_all();
  return Out(slot);
}

void TConvertingReader::ConvertAhead() {
  for (;;) {
    std::size_t next = 0;
    {
      // With nothing taken, blocks 0 and 1 are filled. Taking the first frees nothing (2 < 0 + 2
      // is false); taking the second does (2 < 1 + 2), and block 2 goes into slot 0.
      std::unique_lock<std::mutex> lock(m_mutex);
      // The taker holds the slot it took last until it asks for the next.
      m_changed.wait(
          lock, [this] { return m_stop || m_filled < (m_taken == 0 ? 0 : m_taken - 1) + kSlots; });
      if (m_stop) return;
      next = m_filled;
    }
    const bool last = Fill(m_slots[next % kSlots]);
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      ++m_filled;
    }
    m_changed.notify_all();
    if (last) return;
  }
}

}  // namespace vellumtrim
