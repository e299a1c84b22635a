#pragma once

// Work cut into parts that threads do at once, the calling thread doing the first, and how
// the parts report their progress so that a cancel stops them all.

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/work_progress.h"

namespace vellumtrim {

// Runs work(part) for parts 0..parts-1, each on a thread of its own but the first, which runs
// here; rethrows the first error once all have ended.
template <typename TWork>
void RunParts(std::size_t parts, const TWork& work) {
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      run(part);  // no thread to be had: the part is done here
    }
  }
  run(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// The parts of RunParts report the work's progress (work_progress.h) as they go; only the one on
// the calling thread, which the work's progress is bound to, is heard. A cancel it hears stops
// the other parts at their next report, so that the cancel does not wait for their ends.
class TPartReports {
 public:
  // False when the parts are to stop; throws TWorkCancelled in the part that heard the cancel.
  bool Report(std::size_t done, std::size_t total) {
    if (m_stopped.load(std::memory_order_relaxed)) return false;
    try {
      ReportWorkProgress(done, total);
    } catch (...) {
      m_stopped = true;
      throw;
    }
    return true;
  }
  bool Stopped() const noexcept { return m_stopped.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_stopped{false};
};

}  // namespace vellumtrim
