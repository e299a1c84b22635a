#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/worker_thread.h"
#include "files/block_reader.h"
#include "files/huge_buffer.h"

namespace vellumtrim {

// Converts the blocks of a reader on a thread of its own, a block ahead of the one taken, so
// that the conversion of the next block overlaps the work on this one. Meant for a regular
// file only: the thread reads ahead of the taker, and a pipe's read may block for ever. On one
// core, or without a thread to be had, each block is converted when asked.
class TConvertingReader final {
 public:
  // Writes what a block becomes from the start of text, growing it as it needs, and gives its
  // length; may throw, and keeps what it must between blocks. Each slot's text is kept for
  // the blocks after, so that its pages are touched fresh only once.
  using TConvert = std::function<std::size_t(std::string_view block, THugeBuffer& text)>;

  TConvertingReader(TBlockReader& reader, TConvert convert);
  TConvertingReader(const TConvertingReader&) = delete;
  TConvertingReader& operator=(const TConvertingReader&) = delete;
  // Waits for the block being converted.
  ~TConvertingReader();

  // The text of the next block, valid until the next call, empty for a block that became
  // nothing; none at the end of the input. Throws what the reading or the conversion threw,
  // in its place: after the texts of the blocks before it, and again when asked on.
  std::optional<std::string_view> Next();

 private:
  static constexpr std::size_t kSlots = 2;

  struct TSlot {
    THugeBuffer text{1};  // a huge page, to begin with
    std::size_t length = 0;
    bool end = false;
    std::exception_ptr error;
  };

  // Fills the slot from the next block; true when it is the last that will come.
  bool Fill(TSlot& slot) noexcept;
  void ConvertAhead();
  std::optional<std::string_view> Out(const TSlot& slot) const;

  TBlockReader& m_reader;
  TConvert m_convert;
  TSlot m_slots[kSlots];
  // Shared with the thread that converts ahead.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_filled = 0;  // blocks converted
  std::size_t m_taken = 0;   // blocks handed out; the last of them is still in use
  bool m_last = false;       // the last slot handed out ended the input
  bool m_stop = false;
  TWorkerThread m_thread;
};

}  // namespace vellumtrim
