#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vellumtrim {

// Maps and faults in slabs of huge-page memory on a thread of its own, so that a pass writing
// much new text shares the cost of fresh memory between two cores. The thread maps the next
// slab and faults it in from its start until the pass takes it; it then goes on from the
// slab's end back towards its start, while the pass writes from the start, and maps the next
// one when the two have met. Whichever of the two is slower so does less of each slab, and
// neither waits long for the other. Used by one thread; the slabs come from MapHugeMemory.
class TSlabWriteAhead final {
 public:
  explicit TSlabWriteAhead(std::size_t slabBytes) noexcept : m_slabBytes(slabBytes) {}
  TSlabWriteAhead(const TSlabWriteAhead&) = delete;
  TSlabWriteAhead& operator=(const TSlabWriteAhead&) = delete;
  // Unmaps a slab that was made and not taken.
  ~TSlabWriteAhead();

  // The next slab, however far it is faulted in, or nullptr when there is none (the caller
  // maps one itself). From here on the thread no longer touches the slab taken before. The
  // second call starts the thread, so that a pass that needs little new memory costs nothing.
  char* Take() noexcept;
  // Stops the thread; the slab made and not taken, or nullptr, is the caller's.
  char* Stop() noexcept;

 private:
  enum class TState {
    Mapping,  // making the next slab
    Ahead,    // faulting in the next slab, m_next, from its start; or done and waiting
    Behind,   // faulting in the slab last taken, from its end
    Ended,
  };

  void Run() noexcept;
  // Faults in the slab from its start until it is taken; returns how far it got.
  std::size_t FaultFromStart(char* slab) noexcept;
  // Faults in the taken slab from its end down to `front`, until the pass leaves it.
  void FaultFromEnd(char* slab, std::size_t front) noexcept;

  const std::size_t m_slabBytes;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  char* m_next = nullptr;
  // Changed under the lock, and read without it between two huge pages.
  std::atomic<TState> m_state{TState::Mapping};
  std::atomic<bool> m_stop{false};
  // The pass leaves the slab that the thread faults in from its end.
  std::atomic<bool> m_leave{false};
  int m_taken = 0;
  std::thread m_thread;
};

}  // namespace vellumtrim
