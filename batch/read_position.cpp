#include "batch/read_position.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vellumtrim {
namespace {

// The bytes the process has read through read() and its kin, from /proc/self/io.
uint64_t ProcessBytesRead() noexcept {
  std::FILE* io = std::fopen("/proc/self/io", "re");
  if (io == nullptr) return 0;
  unsigned long long bytes = 0;
  char line[64];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "rchar: %llu", &bytes) == 1) break;
  }
  std::fclose(io);
  return bytes;
}

}  // namespace

void TReadPosition::ReadingFrom(int fd) noexcept {
  // Only what has no offset is counted by what the process reads.
  const uint64_t start = lseek(fd, 0, SEEK_CUR) < 0 ? ProcessBytesRead() : 0;
  const int duplicate = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) close(m_fd);
  m_fd = duplicate;
  m_processReadAtStart = start;
}

void TReadPosition::Done() noexcept {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

uint64_t TReadPosition::BytesRead() const noexcept {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0) return 0;
  const off_t at = lseek(m_fd, 0, SEEK_CUR);
  if (at >= 0) return static_cast<uint64_t>(at);
  // A pipe has no offset; what the process reads is then mostly the pipe.
  const uint64_t now = ProcessBytesRead();
  return now > m_processReadAtStart ? now - m_processReadAtStart : 0;
}

}  // namespace vellumtrim
