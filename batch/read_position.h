#pragma once

#include <atomic>
#include <cstdint>

namespace vellumtrim {

// How far a run has read its input, asked from another thread than the run's: the offset of
// the descriptor it reads from, or, for a pipe, what the process has read in all.
class TReadPosition final {
 public:
  // The run reads `fd` from its start from here on (TReadingFrom, streamed_run.h).
  void ReadingFrom(int fd) noexcept;
  // The run is over and its descriptor about to close: nothing more is read.
  void Done() noexcept { m_fd.store(-1); }
  uint64_t BytesRead() const noexcept;

 private:
  std::atomic<int> m_fd{-1};
  std::atomic<uint64_t> m_processReadAtStart{0};
};

}  // namespace vellumtrim
