#include "files/block_reader.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/errors.h"

namespace vellumtrim {

namespace {

// Stands for the errno of a regular file whose reads ended before its length.
constexpr int kEndedEarly = -1;

}  // namespace

TBlockReader::TBlockReader(int fd, std::size_t blockBytes)
    : m_fd(fd), m_blockBytes(blockBytes), m_buffer(blockBytes * kSlots) {
  struct stat status {};
  m_regularFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (m_regularFile) {
    try {
      m_thread = std::thread([this] { ReadAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: read when asked.
    }
  }
}

TBlockReader::~TBlockReader() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

char* TBlockReader::Slot(std::size_t block) const noexcept {
  return m_buffer.Data() + block % kSlots * m_blockBytes;
}

void TBlockReader::ThrowReadError(int error) {
  EReadError failure("Stream read error");
  failure.SetDetail(error == kEndedEarly ? "its reads ended before its length"
                                         : std::strerror(error));
  throw failure;
}

std::size_t TBlockReader::ReadInto(char* slot, int* error) noexcept {
  bool lookedAgain = false;
  for (;;) {
    const ssize_t n = read(m_fd, slot, m_blockBytes);
    if (n == 0 && m_regularFile) {
      // A file of the kernel's says 0 and holds more; one that says more must give it all,
      // or the text would end cut without a word. One that grew just after the read is read
      // on.
      struct stat status {};
      const off_t at = lseek(m_fd, 0, SEEK_CUR);
      if (fstat(m_fd, &status) != 0 || at < 0 || at >= status.st_size) return 0;
      if (!lookedAgain) {
        lookedAgain = true;
        continue;
      }
      *error = kEndedEarly;
      return 0;
    }
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Standard input may have been left non-blocking: wait for more rather than end.
      pollfd ready{m_fd, POLLIN, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      *error = errno;
      return 0;
    }
  }
}

std::string_view TBlockReader::Next() {
  if (m_ended) return {};
  if (!m_thread.joinable()) {
    const std::size_t size = ReadInto(Slot(0), &m_readError);
    m_ended = size == 0;
    if (m_readError != 0) ThrowReadError(m_readError);
    return {Slot(0), size};
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_filled > m_taken; });
  const std::size_t block = m_taken++;
  const std::size_t size = m_sizes[block % kSlots];
  const int error = size == 0 ? m_aheadError : 0;
  lock.unlock();
  m_changed.notify_all();  // the block before is free again
  m_ended = size == 0;
  if (error != 0) ThrowReadError(error);
  return {Slot(block), size};
}

void TBlockReader::ReadAhead() {
  for (std::size_t block = 0;; ++block) {
    {
      // One slot stays with the block in use.
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stop || block + 1 < m_taken + kSlots; });
      if (m_stop) return;
    }
    int error = 0;
    const std::size_t size = ReadInto(Slot(block), &error);
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_sizes[block % kSlots] = size;
      m_aheadError = error;
      m_filled = block + 1;
    }
    m_changed.notify_all();
    if (size == 0) return;
  }
}

}  // namespace vellumtrim
