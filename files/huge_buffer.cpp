#include "files/huge_buffer.h"

#include <algorithm>

#include "core/errors.h"
#include "core/huge_memory.h"

namespace vellumtrim {
namespace {

[[noreturn]] void ThrowOutOfMemory() { throw EOutOfResources("Out of memory"); }

}  // namespace

THugeBuffer::THugeBuffer(std::size_t bytes)
    : m_data(static_cast<char*>(MapHugeMemory(bytes))), m_size(RoundUpToHugePages(bytes)) {
  if (m_data == nullptr) ThrowOutOfMemory();
}

THugeBuffer::~THugeBuffer() { UnmapHugeMemory(m_data, m_size); }

void THugeBuffer::Grow(std::size_t bytes) {
  if (bytes <= m_size) return;
  const std::size_t size = RoundUpToHugePages(std::max(bytes, m_size + m_size / 4));
  void* grown = RemapHugeMemory(m_data, m_size, size);
  if (grown == nullptr) ThrowOutOfMemory();
  m_data = static_cast<char*>(grown);
  m_size = size;
}

}  // namespace vellumtrim
