#pragma once

#include <cstdint>
#include <mutex>

namespace vellumtrim {

// How far a run has read its input, asked from another thread than the run's: the offset of
// the descriptor it reads from, or, for a pipe, what the process has read in all. It holds a
// duplicate of that descriptor, which shares its offset, so that a descriptor the run has
// closed and the system has handed out again is never asked.
class TReadPosition final {
 public:
  TReadPosition() = default;
  TReadPosition(const TReadPosition&) = delete;
  TReadPosition& operator=(const TReadPosition&) = delete;
  ~TReadPosition() { Done(); }

  // The run reads `fd` from its start from here on (TReadingFrom, streamed_run.h).
  void ReadingFrom(int fd) noexcept;
  // The run is over: nothing more is read.
  void Done() noexcept;
  uint64_t BytesRead() const noexcept;

 private:
  mutable std::mutex m_mutex;
  int m_fd = -1;  // the duplicate
  uint64_t m_processReadAtStart = 0;
};

}  // namespace vellumtrim
