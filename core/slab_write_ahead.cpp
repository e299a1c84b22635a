#include "core/slab_write_ahead.h"

#include <system_error>
#include <utility>

#include "core/huge_memory.h"

namespace vellumtrim {

TSlabWriteAhead::~TSlabWriteAhead() { UnmapHugeMemory(Stop(), m_slabBytes); }

char* TSlabWriteAhead::Take() noexcept {
  // A pass that needs one fresh slab may need no more: the thread starts with the second.
  if (++m_taken == 2) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // The caller maps every slab itself, as without a thread.
    }
  }
  if (!m_thread.joinable()) return nullptr;
  std::unique_lock lock(m_mutex);
  // The pass leaves the slab it has filled, which the thread must no longer touch; the next
  // is mapped a moment later.
  m_leave.store(true, std::memory_order_relaxed);
  m_wake.wait(lock, [this] { return m_state == TState::Ahead || m_state == TState::Ended; });
  m_leave.store(false, std::memory_order_relaxed);
  if (m_state == TState::Ended) return nullptr;
  m_state = TState::Behind;
  m_wake.notify_all();
  return std::exchange(m_next, nullptr);
}

char* TSlabWriteAhead::Stop() noexcept {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  return std::exchange(m_next, nullptr);
}

void TSlabWriteAhead::Run() noexcept {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    lock.unlock();
    char* const slab = static_cast<char*>(MapHugeMemory(m_slabBytes));
    lock.lock();
    if (slab == nullptr) break;
    if (m_stop) {
      UnmapHugeMemory(slab, m_slabBytes);
      break;
    }
    m_next = slab;
    m_state = TState::Ahead;
    m_wake.notify_all();
    lock.unlock();
    const std::size_t front = FaultFromStart(slab);
    lock.lock();
    // One slab ahead and no more: a done slab waits to be taken.
    m_wake.wait(lock, [this] { return m_stop || m_state == TState::Behind; });
    if (m_stop) break;  // a slab not taken stays in m_next, for Stop to hand over
    lock.unlock();
    FaultFromEnd(slab, front);
    lock.lock();
    m_state = TState::Mapping;
  }
  m_state = TState::Ended;
  m_wake.notify_all();
}

// A huge page at a time, so that neither a pass that takes the slab nor one that ends waits
// for a whole slab. A slab not wholly faulted in is still good: the pass faults in the rest.
std::size_t TSlabWriteAhead::FaultFromStart(char* slab) noexcept {
  std::size_t front = 0;
  while (front < m_slabBytes && m_state.load(std::memory_order_relaxed) == TState::Ahead &&
         !m_stop.load(std::memory_order_relaxed) &&
         PopulateHugeMemory(slab + front, kHugePageBytes)) {
    front += kHugePageBytes;
  }
  return front;
}

// The pass writes from the slab's start meanwhile: the two meet somewhere in between, after
// which the pages left are already in and cost next to nothing.
void TSlabWriteAhead::FaultFromEnd(char* slab, std::size_t front) noexcept {
  std::size_t back = m_slabBytes;
  while (back > front && !m_leave.load(std::memory_order_relaxed) &&
         !m_stop.load(std::memory_order_relaxed) &&
         PopulateHugeMemory(slab + back - kHugePageBytes, kHugePageBytes)) {
    back -= kHugePageBytes;
  }
}

}  // namespace vellumtrim
