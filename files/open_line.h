#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "files/huge_buffer.h"

namespace vellumtrim {

// A line that would need more memory than the process may take (memory_left.h): where it
// starts in the text, counted from the text's first byte, and how much memory was left.
class ELongLineError : public EOutOfResources {
 public:
  ELongLineError(const std::string& message, std::uint64_t textOffset, std::uint64_t memoryLeft)
      : EOutOfResources(message, TMessageEncoding::Utf8),
        m_textOffset(textOffset),
        m_memoryLeft(memoryLeft) {}
  std::uint64_t TextOffset() const noexcept { return m_textOffset; }
  std::uint64_t MemoryLeft() const noexcept { return m_memoryLeft; }

 private:
  std::uint64_t m_textOffset;
  std::uint64_t m_memoryLeft;
};

// What a line that is held leaves for the rest of the run, besides itself.
inline constexpr std::uint64_t kOpenLineReserve = std::uint64_t{16} << 20;

// The start of a line that goes on past the block it began in, held whole, once. Its memory
// grows in place by a quarter at a time (huge_buffer.h), so that it is never copied and never
// takes much more room than the line, and only while the process may take more: before the
// system would run out, the line fails with ELongLineError.
class TOpenLine final {
 public:
  bool Empty() const noexcept { return m_size == 0; }
  std::string_view View() const noexcept;

  // Starts the line with bytes that begin at textOffset of the text.
  void Start(std::string_view bytes, std::uint64_t textOffset);
  void Append(std::string_view bytes);
  // The line has gone on: the memory of a long one goes back to the system.
  void Clear() noexcept;

 private:
  void MakeRoom(std::size_t size);

  std::optional<THugeBuffer> m_buffer;
  std::size_t m_size = 0;
  std::uint64_t m_textOffset = 0;
};

}  // namespace vellumtrim
