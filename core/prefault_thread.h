#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vellumtrim {

// Faults in huge-page memory (huge_memory.h) on a thread of its own while a pass fills it.
// Fresh memory costs more to touch on these machines than anything a pass does with it, and
// two cores touch it in about half the time. The thread only ever faults memory in, from the
// end of a piece towards where the pass is, and stops where it meets the pass; the content of
// the memory is never changed by it. One helper serves one pass, in one of two ways:
// - a range the pass fills from its start (a file being read, a table or a block being
//   written), told how far the pass has come (Reached);
// - slabs for the new text of a pass that writes much of it (TakeSlab): the thread maps the
//   next slab and faults it in from its start until the pass takes it; it then goes on from
//   the taken slab's end back towards its start, while the pass writes from the start, and
//   maps the next one when the two have met. Whichever of the two is slower so does less of
//   each slab, and neither waits long for the other.
// Used by one thread, the pass's.
class TPrefaultThread final {
 public:
  struct TSlabs {
    std::size_t bytes;  // of each slab, a multiple of kHugePageBytes
  };

  // The range [begin, begin + bytes); nothing for nullptr or a range too small for a thread.
  TPrefaultThread(char* begin, std::size_t bytes) noexcept;
  // Slabs from MapHugeMemory. The thread starts with the second slab taken, so that a pass
  // that needs little new memory costs nothing.
  explicit TPrefaultThread(TSlabs slabs) noexcept;
  TPrefaultThread(const TPrefaultThread&) = delete;
  TPrefaultThread& operator=(const TPrefaultThread&) = delete;
  // Stops the thread; unmaps a slab that was made and not taken.
  ~TPrefaultThread();

  // The pass has come as far as begin + bytes of the range.
  void Reached(std::size_t bytes) noexcept { m_reached.store(bytes, std::memory_order_relaxed); }

  // The next slab, however far it is faulted in, or nullptr when there is none (the pass
  // maps one itself). From here on the thread no longer touches the slab taken before.
  char* TakeSlab() noexcept;
  // Stops the thread; the slab made and not taken, or nullptr, is the caller's.
  char* Stop() noexcept;

 private:
  enum class TState {
    Mapping,  // making the next slab
    Ahead,    // faulting in the next slab, m_next, from its start; or done and waiting
    Behind,   // faulting in the slab last taken, from its end
    Ended,
  };

  void Start() noexcept;
  void FaultRange() noexcept;
  void RunSlabs() noexcept;
  // Faults in the slab from its start until it is taken; returns how far it got.
  std::size_t FaultFromStart(char* slab) noexcept;

  char* const m_begin = nullptr;  // of the range; nullptr when serving slabs
  const std::size_t m_bytes;      // of the range, or of each slab
  std::atomic<std::size_t> m_reached{0};
  std::atomic<bool> m_stop{false};

  std::mutex m_mutex;
  std::condition_variable m_wake;
  char* m_next = nullptr;
  // Changed under the lock, and read without it between two huge pages.
  std::atomic<TState> m_state{TState::Mapping};
  // The pass leaves the slab that the thread faults in from its end.
  std::atomic<bool> m_leave{false};
  int m_taken = 0;
  std::thread m_thread;
};

// Gives back what a helper faulted in beyond what the pass wrote: [written, faulted) of the
// memory at begin, from the huge page after the last one written.
void GiveBackUnwritten(char* begin, std::size_t written, std::size_t faulted) noexcept;

}  // namespace vellumtrim
