#include "core/slab_write_ahead.h"

#include <system_error>
#include <utility>

#include "core/huge_memory.h"

namespace vellumtrim {

TSlabWriteAhead::~TSlabWriteAhead() { UnmapHugeMemory(Stop(), m_slabBytes); }

char* TSlabWriteAhead::Take() noexcept {
  if (!m_started) {
    m_started = true;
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
    // Unpopulated, the slab is still good: the pass then faults it in as it writes.
    if (slab != nullptr) PopulateHugeMemory(slab, m_slabBytes);
    lock.lock();
    if (slab == nullptr) return;
    m_ready = slab;
  }
}

}  // namespace vellumtrim
