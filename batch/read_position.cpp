#include "batch/read_position.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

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
  m_processReadAtStart.store(ProcessBytesRead());
  m_fd.store(fd);
}

uint64_t TReadPosition::BytesRead() const noexcept {
  const int fd = m_fd.load();
  if (fd < 0) return 0;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= 0) return static_cast<uint64_t>(at);
  // A pipe has no offset; what the process reads is then mostly the pipe.
  const uint64_t now = ProcessBytesRead();
  const uint64_t start = m_processReadAtStart.load();
  return now > start ? now - start : 0;
}

}  // namespace vellumtrim
