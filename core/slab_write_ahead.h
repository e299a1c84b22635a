#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vellumtrim {

// Maps and faults in slabs of huge-page memory on a thread of its own, one ahead of need, so
// that a pass writing much new text shares the cost of fresh memory between two cores: while
// the pass fills one slab, the next is faulted in; when the pass is faster, it maps and faults
// its own meanwhile. Used by one thread; the slabs come from MapHugeMemory.
class TSlabWriteAhead final {
 public:
  explicit TSlabWriteAhead(std::size_t slabBytes) noexcept : m_slabBytes(slabBytes) {}
  TSlabWriteAhead(const TSlabWriteAhead&) = delete;
  TSlabWriteAhead& operator=(const TSlabWriteAhead&) = delete;
  // Unmaps a slab that was made and not taken.
  ~TSlabWriteAhead();

  // A slab faulted in, or nullptr when none is ready (the caller maps one itself). The second
  // call starts the thread, so that a pass that needs little new memory costs nothing.
  char* Take() noexcept;
  // Stops the thread; the slab made and not taken, or nullptr, is the caller's.
  char* Stop() noexcept;

 private:
  void Run() noexcept;

  const std::size_t m_slabBytes;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  char* m_ready = nullptr;
  bool m_stop = false;
  std::atomic<bool> m_stopping{false};  // m_stop, read between two huge pages without the lock
  int m_taken = 0;
  std::thread m_thread;
};

}  // namespace vellumtrim
