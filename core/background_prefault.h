#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace vellumtrim {

// Faults in a range of huge-page memory (huge_memory.h) on a thread of its own, from the
// range's end towards its start, while the caller fills it from the start. Fresh memory costs
// more to touch on these machines than anything a pass does with it, and two cores touch it
// in about half the time. The thread stops where it meets the caller, or when the object goes;
// the content of the memory is never changed by it.
class TBackgroundPrefault final {
 public:
  TBackgroundPrefault(char* begin, std::size_t bytes) noexcept;
  TBackgroundPrefault(const TBackgroundPrefault&) = delete;
  TBackgroundPrefault& operator=(const TBackgroundPrefault&) = delete;
  ~TBackgroundPrefault();

  // The caller has come as far as begin + bytes.
  void Reached(std::size_t bytes) noexcept { m_reached.store(bytes, std::memory_order_relaxed); }

 private:
  void Run() noexcept;

  char* const m_begin;
  const std::size_t m_bytes;
  std::atomic<std::size_t> m_reached{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace vellumtrim
