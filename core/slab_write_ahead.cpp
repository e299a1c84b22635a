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
      return nullptr;  // the caller maps every slab itself, as without a thread
    }
  }
  char* slab = nullptr;
  {
    const std::lock_guard lock(m_mutex);
    slab = std::exchange(m_ready, nullptr);
  }
  m_wake.notify_one();
  return slab;
}

char* TSlabWriteAhead::Stop() noexcept {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_stopping.store(true, std::memory_order_relaxed);
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
  return std::exchange(m_ready, nullptr);
}

void TSlabWriteAhead::Run() noexcept {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_ready == nullptr; });
    if (m_stop) return;
    lock.unlock();
    char* const slab = static_cast<char*>(MapHugeMemory(m_slabBytes));
    // A huge page at a time, so that a pass that ends does not wait for a whole slab. A slab
    // not wholly faulted in is still good: the pass faults in the rest as it writes.
    for (std::size_t offset = 0; slab != nullptr && offset < m_slabBytes;
         offset += kHugePageBytes) {
      if (m_stopping.load(std::memory_order_relaxed)) break;
      if (!PopulateHugeMemory(slab + offset, kHugePageBytes)) break;
    }
    lock.lock();
    if (slab == nullptr) return;
    m_ready = slab;
  }
}

}  // namespace vellumtrim
