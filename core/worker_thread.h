#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace vellumtrim {

// A joinable thread with a small stack, for the streams' workers: each only reads, converts or
// writes blocks, a few calls deep, where the default stack is 8 MiB of address space a thread.
// Under a memory limit the stacks of the many threads of a big machine counted against the
// run, and a UTF-16 run failed to start. Used as std::thread is; a thread that cannot be made
// throws std::system_error.
class TWorkerThread final {
 public:
  // Far more than the deepest worker needs, the sanitizers' frames included.
  static constexpr std::size_t kStackBytes = std::size_t{512} << 10;

  TWorkerThread() noexcept = default;
  explicit TWorkerThread(std::function<void()> body);
  TWorkerThread(TWorkerThread&& other) noexcept;
  TWorkerThread& operator=(TWorkerThread&& other) noexcept;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  // A thread still running when its owner goes ends the program, as with std::thread.
  ~TWorkerThread();

  bool joinable() const noexcept { return m_joinable; }
  void join();

 private:
  pthread_t m_thread{};
  bool m_joinable = false;
};

}  // namespace vellumtrim
