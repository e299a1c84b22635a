#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "core/worker_thread.h"

namespace vellumtrim {

// Runs the pieces of a job at once, the caller's thread among the runners, on threads that are
// kept for the next job: a big file is converted in jobs of a block each, and a block takes too
// little time to start threads for it every time. Each runner takes the next piece left, so
// that one woken late takes a small share of a job cut in more pieces than there are runners.
// Threads are started as a job first needs them; without threads to be had, the caller runs the
// pieces itself.
class TPieceThreads final {
 public:
  // At most `mostThreads` threads beside the caller's.
  explicit TPieceThreads(std::size_t mostThreads) : m_mostThreads(mostThreads) {}
  TPieceThreads(const TPieceThreads&) = delete;
  TPieceThreads& operator=(const TPieceThreads&) = delete;
  ~TPieceThreads();

  // Runs run(0) to run(count - 1) and returns once all have ended; rethrows what one threw.
  // Not to be called from two threads at once.
  void Run(std::size_t count, const std::function<void(std::size_t)>& run);

 private:
  // Runs pieces of the current job while there are any left; holds lock between them.
  void RunPieces(std::unique_lock<std::mutex>& lock);
  void Serve();

  const std::size_t m_mostThreads;
  std::vector<TWorkerThread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_started;
  std::condition_variable m_ended;
  const std::function<void(std::size_t)>* m_job = nullptr;
  std::size_t m_generation = 0;  // of the job, so that a thread sees a new one
  std::size_t m_count = 0;
  std::size_t m_next = 0;  // the next piece to run
  std::size_t m_done = 0;  // pieces ended
  std::exception_ptr m_error;
  bool m_stop = false;
};

}  // namespace vellumtrim
