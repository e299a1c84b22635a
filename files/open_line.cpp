#include "files/open_line.h"

#include <algorithm>
#include <cstring>

#include "files/memory_left.h"

namespace vellumtrim {
namespace {

// Kept between lines: most lines that cross a block are short, and a fresh buffer for each
// would cost more than the work on it.
constexpr std::size_t kKeptBytes = std::size_t{4} << 20;

}  // namespace

std::string_view TOpenLine::View() const noexcept {
  return m_size == 0 ? std::string_view() : std::string_view(m_buffer->Data(), m_size);
}

void TOpenLine::Start(std::string_view bytes, std::uint64_t textOffset) {
  m_size = 0;
  m_textOffset = textOffset;
  Append(bytes);
}

void TOpenLine::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  MakeRoom(m_size + bytes.size());
  std::memcpy(m_buffer->Data() + m_size, bytes.data(), bytes.size());
  m_size += bytes.size();
}

void TOpenLine::Clear() noexcept {
  m_size = 0;
  if (m_buffer && m_buffer->Size() > kKeptBytes) m_buffer.reset();
}

void TOpenLine::MakeRoom(std::size_t size) {
  const std::size_t had = m_buffer ? m_buffer->Size() : 0;
  if (size <= had) return;
  // What memory is left is asked where a long line grows, a few dozen times for the longest:
  // the reads it takes count as the process's (a pipe's progress is told by them).
  const std::size_t wanted = std::max(size, had + had / 4);
  if (wanted > kKeptBytes) {
    const std::uint64_t left = MemoryLeftToTake();
    if (wanted - had + kOpenLineReserve > left) {
      throw ELongLineError("a line is longer than the memory this run may take", m_textOffset,
                           left);
    }
  }
  if (m_buffer) {
    m_buffer->Grow(wanted);
  } else {
    m_buffer.emplace(wanted);
  }
}

}  // namespace vellumtrim
