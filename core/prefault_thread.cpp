#include "core/prefault_thread.h"

#include <system_error>
#include <utility>

#include "core/huge_memory.h"

namespace vellumtrim {
namespace {

// Small ranges are not worth a thread.
constexpr std::size_t kLeastRangeBytes = 4 * kHugePageBytes;

// The one loop of the helper: whole huge pages of [begin, begin + end), from the last one
// down, while goOn(the next page's start) holds. A huge page at a time, so that a pass that
// meets the thread or ends waits for no more than one. Memory left out is still good: the
// pass faults in the rest.
template <typename TGoOn>
void FaultDownwards(char* begin, std::size_t end, TGoOn goOn) noexcept {
  end &= ~(kHugePageBytes - 1);
  while (end >= kHugePageBytes && goOn(end - kHugePageBytes) &&
         PopulateHugeMemory(begin + end - kHugePageBytes, kHugePageBytes)) {
    end -= kHugePageBytes;
  }
}

}  // namespace

TPrefaultThread::TPrefaultThread(char* begin, std::size_t bytes) noexcept
    : m_begin(begin), m_bytes(bytes) {
  if (begin != nullptr && bytes >= kLeastRangeBytes) Start();
}

TPrefaultThread::TPrefaultThread(TSlabs slabs) noexcept : m_bytes(slabs.bytes) {}

TPrefaultThread::~TPrefaultThread() { UnmapHugeMemory(Stop(), m_bytes); }

void TPrefaultThread::Start() noexcept {
  try {
    m_thread = std::thread([this] {
      if (m_begin != nullptr) {
        FaultRange();
      } else {
        RunSlabs();
      }
    });
  } catch (const std::system_error&) {
    // Without a second thread the pass touches the memory itself, as it would anyway.
  }
}

void TPrefaultThread::FaultRange() noexcept {
  FaultDownwards(m_begin, m_bytes, [this](std::size_t start) {
    return !m_stop.load(std::memory_order_relaxed) &&
           start >= m_reached.load(std::memory_order_relaxed) + kHugePageBytes;
  });
}

char* TPrefaultThread::TakeSlab() noexcept {
  if (++m_taken == 2) Start();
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

char* TPrefaultThread::Stop() noexcept {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  return std::exchange(m_next, nullptr);
}

void TPrefaultThread::RunSlabs() noexcept {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    lock.unlock();
    char* const slab = static_cast<char*>(MapHugeMemory(m_bytes));
    lock.lock();
    if (slab == nullptr) break;
    if (m_stop) {
      UnmapHugeMemory(slab, m_bytes);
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
    // The pass writes from the slab's start meanwhile: the two meet somewhere in between,
    // after which the pages left are already in and cost next to nothing.
    FaultDownwards(slab, m_bytes, [this, front](std::size_t start) {
      return start >= front && !m_leave.load(std::memory_order_relaxed) &&
             !m_stop.load(std::memory_order_relaxed);
    });
    lock.lock();
    m_state = TState::Mapping;
  }
  m_state = TState::Ended;
  m_wake.notify_all();
}

std::size_t TPrefaultThread::FaultFromStart(char* slab) noexcept {
  std::size_t front = 0;
  while (front < m_bytes && m_state.load(std::memory_order_relaxed) == TState::Ahead &&
         !m_stop.load(std::memory_order_relaxed) &&
         PopulateHugeMemory(slab + front, kHugePageBytes)) {
    front += kHugePageBytes;
  }
  return front;
}

void GiveBackUnwritten(char* begin, std::size_t written, std::size_t faulted) noexcept {
  const std::size_t from = RoundUpToHugePages(written);
  if (from < faulted) DiscardHugeMemory(begin + from, faulted - from);
}

}  // namespace vellumtrim
