#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/worker_thread.h"
#include "files/huge_buffer.h"

namespace vellumtrim {

// How a TBlockReader reads.
struct TBlockReadOptions {
  // Where the blocks go, in order, one after another, and stay: `capacity` bytes, past which
  // nothing is read (a file that grew after its size was asked). Nothing: into blocks of the
  // reader's own, each reused once the next is asked for.
  char* into = nullptr;
  std::size_t capacity = 0;
  // The reads of a regular file that end before its stated length end its text, instead of
  // failing; always so for a file of the kernel's (sysfs, procfs), which states more than it
  // holds.
  bool endWhereReadsEnd = false;
  // A regular file as its reader's maker found it a moment before (its length, and the offset
  // the reading starts at), so that the reader need not ask again: a call less for each of
  // many small files. Nothing: the reader asks.
  struct TRegularFile {
    std::uint64_t size = 0;
    std::uint64_t from = 0;
  };
  std::optional<TRegularFile> regular;
};

// Reads a file from its current offset to its end, a block at a time. A regular file longer
// than a block, on more than two cores, is read a few blocks ahead, each block at its own
// offset by one of up to three threads, so that the copying out of the page cache, which one
// core alone cannot keep up with the work on the blocks, overlaps itself and that work; the
// file's offset follows the blocks handed out, as a file read in order would have it.
// Anything else (a pipe, a terminal, which may block for ever, a file of the kernel's whose
// size says 0, a file within one block), any file on two cores or fewer, or when no thread is
// to be had, is read when asked. A read error is never taken for the end: Next throws it.
class TBlockReader final {
 public:
  TBlockReader(int fd, std::size_t blockBytes, const TBlockReadOptions& options = {});
  TBlockReader(const TBlockReader&) = delete;
  TBlockReader& operator=(const TBlockReader&) = delete;
  ~TBlockReader();

  // The next block, up to blockBytes long, valid until the next call; empty at the end.
  // Throws EReadError "Stream read error", with the system's reason as its detail, when a
  // read fails with anything but EINTR or EAGAIN, or when the reads of a regular file end
  // before its length; the blocks before it came out as read.
  std::string_view Next();
  // Where the block Next gave last holds its first 0 byte, or std::string_view::npos: looked
  // for by the threads that read ahead, where there are, so that the one that takes the
  // blocks need not.
  std::size_t FirstZero() const noexcept { return m_firstZero; }
  // Whether the file was a regular one when the reader was made.
  bool RegularFile() const noexcept { return m_regularFile; }

 private:
  static constexpr std::size_t kSlots = 4;
  static constexpr std::size_t kNoBlock = std::numeric_limits<std::size_t>::max();

  // What a thread read into a slot.
  struct TSlot {
    std::size_t block = kNoBlock;
    std::size_t size = 0;
    std::size_t zero = std::string_view::npos;  // FirstZero
    int error = 0;                              // the errno that ended the reading there
  };

  char* Slot(std::size_t block) const noexcept;
  // The bytes read into the slot when asked; 0 at the end and on an error, whose errno goes
  // to *error.
  std::size_t ReadInto(char* slot, int* error) noexcept;
  // The block at offset read whole, or what there is of it before the end; 0 with *error set
  // on an error.
  std::size_t ReadBlockAt(char* slot, std::uint64_t offset, int* error) noexcept;
  // Whether a read that found nothing at offset, short of the length the file stated when it
  // was opened, still ends its text: a file of the kernel's, or one cut since. Asked only
  // then: a file system's kind costs a call that most files need not make.
  bool EndsShort(std::uint64_t offset) const noexcept;
  [[noreturn]] static void ThrowReadError(int error);
  void ReadAhead();

  // The bytes a read at offset of the file may put into the caller's memory.
  std::size_t RoomAt(std::uint64_t offset) const noexcept;

  int m_fd;
  bool m_regularFile = false;
  std::uint64_t m_statedEnd = 0;            // of a regular file, when it was opened
  std::optional<std::uint64_t> m_readFrom;  // the offset the reading started at
  std::size_t m_blockBytes;
  TBlockReadOptions m_options;
  std::optional<THugeBuffer> m_buffer;  // without the caller's memory
  std::uint64_t m_delivered = 0;        // the bytes handed out
  std::uint64_t m_start = 0;            // the offset of the first block, when read ahead
  bool m_ended = false;
  std::size_t m_firstZero = std::string_view::npos;
  int m_readError = 0;  // of the reads made when asked
  // Shared with the threads that read ahead.
  std::mutex m_mutex;
  // Two, and each told only when its waiter can go on: a wake-up that finds nothing to do
  // costs as much as the copying of a block.
  std::condition_variable m_blockRead;  // the block to be handed out next is read
  std::condition_variable m_slotFree;   // a block may be read ahead, or the readers must end
  TSlot m_slots[kSlots];
  std::size_t m_claimed = 0;  // blocks that a thread has taken to read
  std::size_t m_taken = 0;    // blocks handed out; the last of them is still in use
  // The first block found short, empty or failed: none after it is read.
  std::size_t m_lastBlock = kNoBlock;
  bool m_stop = false;
  std::vector<TWorkerThread> m_threads;
};

}  // namespace vellumtrim
