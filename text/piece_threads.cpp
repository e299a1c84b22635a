/*
 * Hands out piece numbers under one mutex, released while a piece runs; a new generation wakes the
 * kept threads, and the last piece to end wakes the caller.
 */
#include "text/piece_threads.h"

#include <system_error>

namespace vellumtrim {

TPieceThreads::~TPieceThreads() {
  {
    // Set under the lock, so no thread can miss it between its check and its wait.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_started.notify_all();
  for (TWorkerThread& thread : m_threads) thread.join();
}

void TPieceThreads::Run(std::size_t count, const std::function<void(std::size_t)>& run) {
  // The caller runs pieces too: 4 pieces need at most 3 threads.
  while (m_threads.size() + 1 < count && m_threads.size() < m_mostThreads) {
    try {
      m_threads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;  // the threads there are take more pieces each
    }
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_job = &run;
  m_count = count;
  m_next = 0;
  m_done = 0;
  m_error = nullptr;
  ++m_generation;
  m_started.notify_all();
  RunPieces(lock);
  m_ended.wait(lock, [this] { return m_done == m_count; });
  m_job = nullptr;
  if (m_error) std::rethrow_exception(m_error);
}

void TPieceThreads::RunPieces(std::unique_lock<std::mutex>& lock) {
  while (m_next < m_count) {
    const std::size_t piece = m_next++;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*m_job)(piece);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // Keeps the first error only; the remaining pieces still run.
    if (error && !m_error) m_error = error;
    if (++m_done == m_count) m_ended.notify_all();
  }
}

void TPieceThreads::Serve() {
  std::size_t seen = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_started.wait(lock, [&] { return m_stop || m_generation != seen; });
    if (m_stop) return;
    seen = m_generation;
    // A thread woken after the job ended finds no piece left, so it never touches the null m_job.
    RunPieces(lock);
  }
}

}  // namespace vellumtrim
