#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>

#include "files/huge_buffer.h"

namespace vellumtrim {

// Reads a file from its current offset to its end, a block at a time. A regular file is
// read a few blocks ahead on a thread of its own, so that the copying out of the page cache
// overlaps the work on the blocks before; anything else (a pipe, a terminal, which may
// block for ever), or any file when no thread is to be had, is read when asked. A read
// error is never taken for the end: Next throws it.
class TBlockReader final {
 public:
  TBlockReader(int fd, std::size_t blockBytes);
  TBlockReader(const TBlockReader&) = delete;
  TBlockReader& operator=(const TBlockReader&) = delete;
  ~TBlockReader();

  // The next block, up to blockBytes long, valid until the next call; empty at the end.
  // Throws EReadError "Stream read error", with the system's reason as its detail, when a
  // read fails with anything but EINTR or EAGAIN, or when the reads of a regular file end
  // before its length; the blocks before it came out as read.
  std::string_view Next();

 private:
  static constexpr std::size_t kSlots = 4;

  char* Slot(std::size_t block) const noexcept;
  // The bytes read into the slot; 0 at the end and on an error, whose errno goes to *error.
  std::size_t ReadInto(char* slot, int* error) noexcept;
  [[noreturn]] static void ThrowReadError(int error);
  void ReadAhead();

  int m_fd;
  bool m_regularFile = false;
  std::size_t m_blockBytes;
  THugeBuffer m_buffer;
  bool m_ended = false;
  int m_readError = 0;  // of the reads made when asked
  // Shared with the thread that reads ahead.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_sizes[kSlots] = {};
  std::size_t m_filled = 0;  // blocks read
  std::size_t m_taken = 0;   // blocks handed out; the last of them is still in use
  int m_aheadError = 0;      // the errno that ended the reading ahead, after block m_filled
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace vellumtrim
