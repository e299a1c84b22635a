#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace vellumtrim {

// Faults in huge-page memory (huge_memory.h) that a pass fills from its start, on several
// threads at once, each taking the next huge page not yet taken, from the start up: for a pass
// that writes fresh memory faster than one thread faults it in (TPrefaultThread), so that the
// pages ahead of it are in before it gets there. Pages the pass has passed are left to it. The
// content of the memory is never changed by the threads. Used by one thread, the pass's.
class TPrefaultAhead final {
 public:
  // The range [begin, begin + bytes) on up to `threads` threads; nothing for nullptr or a range
  // too small for threads.
  TPrefaultAhead(char* begin, std::size_t bytes, unsigned threads) noexcept;
  TPrefaultAhead(const TPrefaultAhead&) = delete;
  TPrefaultAhead& operator=(const TPrefaultAhead&) = delete;
  // Stops the threads.
  ~TPrefaultAhead();

  // The pass has come as far as begin + bytes of the range.
  void Reached(std::size_t bytes) noexcept { m_reached.store(bytes, std::memory_order_relaxed); }

 private:
  void Fault() noexcept;

  char* const m_begin;
  const std::size_t m_bytes;
  std::atomic<std::size_t> m_next{0};  // the offset of the next huge page to take
  std::atomic<std::size_t> m_reached{0};
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;  // last: they use all of the above
};

}  // namespace vellumtrim
