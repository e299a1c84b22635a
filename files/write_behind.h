#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>

#include "core/worker_thread.h"
#include "files/line_file.h"

namespace vellumtrim {

// Writes to a byte writer on a thread of its own, one piece at a time and in order, so that
// the next piece is made while the one before is written. The first piece is written when
// handed over, and the thread started with the second: a small file's one piece costs no
// thread. On one core, or without a thread to be had, it writes each piece when handed over:
// a thread there would only add its wake-ups.
class TWriteBehind final {
 public:
  explicit TWriteBehind(TByteWriter& out);
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;
  // Waits for the piece being written.
  ~TWriteBehind();

  // Hands bytes over, once the piece before is written; they must stay as they are until
  // the next call of Write or Wait. After a write has fallen short, the rest is dropped.
  // What a write threw (a writer that converts may run out of memory), here or behind, is
  // thrown on the thread that hands the pieces over, by this call or the next, and again by
  // every call after; the rest is dropped.
  void Write(std::string_view bytes);

  // Waits until everything handed over is written; false when a write fell short.
  bool Wait();

  // Whether a write has fallen short so far; does not wait.
  bool Failed();

 private:
  void WriteAll();
  // Throws what a write behind threw; called with the lock held.
  void RethrowError() const;

  TByteWriter& m_out;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string_view m_pending;
  bool m_busy = false;
  bool m_failed = false;
  std::exception_ptr m_error;  // what a write behind threw
  bool m_stop = false;
  std::size_t m_pieces = 0;  // handed over so far, by the one thread that hands them
  TWorkerThread m_thread;
};

}  // namespace vellumtrim
