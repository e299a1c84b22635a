#include "files/block_reader.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/available_cores.h"
#include "core/errors.h"

namespace vellumtrim {

namespace {

std::size_t FirstZeroOf(const char* bytes, std::size_t size) noexcept {
  const void* const zero = size == 0 ? nullptr : std::memchr(bytes, 0, size);
  return zero == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
}

// Stands for the errno of a regular file whose reads ended before its length.
constexpr int kEndedEarly = -1;

// Whether a read that found nothing at offset came to the end a regular file says it has now.
bool AtTheStatedEnd(int fd, std::uint64_t offset) noexcept {
  struct stat status {};
  return fstat(fd, &status) != 0 || offset >= static_cast<std::uint64_t>(status.st_size);
}

// Whether fd is a file of a file system the kernel makes up as it is read (sysfs states a page
// for a text of a few bytes): its reads, not its size, say where it ends.
bool IsOfTheKernels(int fd) noexcept {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return false;
  switch (system.f_type) {
    case SYSFS_MAGIC:
    case PROC_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

TBlockReader::TBlockReader(int fd, std::size_t blockBytes, const TBlockReadOptions& options)
    : m_fd(fd), m_blockBytes(blockBytes), m_options(options) {
  if (m_options.into == nullptr) m_buffer.emplace(blockBytes * kSlots);
  if (m_options.regular) {
    m_regularFile = true;
    m_statedEnd = m_options.regular->size;
    m_readFrom = m_options.regular->from;
  } else {
    struct stat status {};
    m_regularFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (m_regularFile) m_statedEnd = static_cast<std::uint64_t>(status.st_size);
    const off_t start = lseek(fd, 0, SEEK_CUR);
    if (start >= 0) m_readFrom = static_cast<std::uint64_t>(start);
  }
  // A file that ends within the first block is read when asked: a thread would cost more.
  if (!m_regularFile || !m_readFrom || m_statedEnd <= *m_readFrom + blockBytes) return;
  m_start = *m_readFrom;
  // One slot stays with the block in use; one thread to each of the others at most. On two
  // cores or fewer none: a reader's wake-up a block costs more processor time than it saves
  // (measured with perf stat on a filter that keeps nothing, pinned to two cores: 1.5 times the
  // processor time and 1.2 times the wall time), and the cores are the work's.
  const unsigned cores = AvailableCores();
  const unsigned threads = cores <= 2 ? 0 : std::min(cores, static_cast<unsigned>(kSlots)) - 1;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      m_threads.emplace_back([this] { ReadAhead(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those there are read ahead, or none and Next reads
    }
  }
}

TBlockReader::~TBlockReader() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_slotFree.notify_all();
  for (TWorkerThread& thread : m_threads) thread.join();
}

char* TBlockReader::Slot(std::size_t block) const noexcept {
  if (m_options.into != nullptr) return m_options.into + block * m_blockBytes;
  return m_buffer->Data() + block % kSlots * m_blockBytes;
}

std::size_t TBlockReader::RoomAt(std::uint64_t offset) const noexcept {
  if (m_options.into == nullptr) return m_blockBytes;
  return offset >= m_options.capacity ? 0
                                      : static_cast<std::size_t>(std::min<std::uint64_t>(
                                            m_blockBytes, m_options.capacity - offset));
}

void TBlockReader::ThrowReadError(int error) {
  EReadError failure("Stream read error");
  failure.SetDetail(error == kEndedEarly ? "its reads ended before its length"
                                         : std::strerror(error));
  throw failure;
}

std::size_t TBlockReader::ReadInto(char* slot, int* error) noexcept {
  const std::size_t room = RoomAt(m_delivered);
  if (room == 0) return 0;
  bool lookedAgain = false;
  for (;;) {
    const ssize_t n = read(m_fd, slot, room);
    if (n == 0 && m_regularFile && !m_options.endWhereReadsEnd &&
        (!m_readFrom || *m_readFrom + m_delivered < m_statedEnd)) {
      // A file of the kernel's says 0 and holds more; one that says more must give it all,
      // or the text would end cut without a word. One that grew just after the read is read
      // on.
      const off_t at = lseek(m_fd, 0, SEEK_CUR);
      if (at < 0 || EndsShort(static_cast<std::uint64_t>(at))) return 0;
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

std::size_t TBlockReader::ReadBlockAt(char* slot, std::uint64_t offset, int* error) noexcept {
  const std::size_t room = RoomAt(offset - m_start);
  std::size_t got = 0;
  bool lookedAgain = false;
  while (got < room) {
    const ssize_t n = pread(m_fd, slot + got, room - got, static_cast<off_t>(offset + got));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // As ReadInto: the end is where the file says it is.
      if (m_options.endWhereReadsEnd || offset + got >= m_statedEnd || EndsShort(offset + got)) {
        return got;
      }
      if (!lookedAgain) {
        lookedAgain = true;
        continue;
      }
      *error = kEndedEarly;
      return 0;
    } else if (errno != EINTR) {
      *error = errno;
      return 0;
    }
  }
  return got;
}

bool TBlockReader::EndsShort(std::uint64_t offset) const noexcept {
  return IsOfTheKernels(m_fd) || AtTheStatedEnd(m_fd, offset);
}

std::string_view TBlockReader::Next() {
  if (m_ended) return {};
  if (m_threads.empty()) {
    char* const into = m_options.into != nullptr ? m_options.into + m_delivered : m_buffer->Data();
    const std::size_t size = ReadInto(into, &m_readError);
    m_ended = size == 0;
    if (m_readError != 0) ThrowReadError(m_readError);
    m_firstZero = FirstZeroOf(into, size);
    m_delivered += size;
    return {into, size};
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  const std::size_t block = m_taken;
  m_blockRead.wait(lock, [&] { return m_slots[block % kSlots].block == block; });
  const TSlot slot = m_slots[block % kSlots];
  ++m_taken;
  lock.unlock();
  m_slotFree.notify_one();  // the block before is free again
  // After a short block the file has ended, whatever a later read found there since.
  m_ended = slot.size < m_blockBytes;
  if (slot.error != 0) ThrowReadError(slot.error);
  m_firstZero = slot.zero;
  m_delivered += slot.size;
  lseek(m_fd, static_cast<off_t>(m_start + block * m_blockBytes + slot.size), SEEK_SET);
  return {Slot(block), slot.size};
}

void TBlockReader::ReadAhead() {
  for (;;) {
    std::size_t block = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_slotFree.wait(lock, [&] {
        return m_stop || m_claimed > m_lastBlock || m_claimed + 1 < m_taken + kSlots;
      });
      if (m_stop || m_claimed > m_lastBlock) return;
      block = m_claimed++;
    }
    int error = 0;
    const std::size_t size = ReadBlockAt(Slot(block), m_start + block * m_blockBytes, &error);
    const std::size_t zero = FirstZeroOf(Slot(block), size);
    bool awaited = false;
    bool ended = false;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_slots[block % kSlots] = {block, size, zero, error};
      awaited = block == m_taken;
      if (size < m_blockBytes && block < m_lastBlock) {
        m_lastBlock = block;
        ended = true;
      }
    }
    if (awaited) m_blockRead.notify_one();
    if (ended) m_slotFree.notify_all();  // the readers waiting for a slot are done
  }
}

}  // namespace vellumtrim
