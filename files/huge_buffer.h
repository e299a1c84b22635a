#pragma once

#include <cstddef>

namespace vellumtrim {

// A buffer in huge-page memory (huge_memory.h): fresh small pages cost more to touch here
// than the work done on them. Its content at the start is undefined: a buffer of up to 4 MiB
// may be one that the same thread gave back before, kept for the next stream of a run over
// many files. Throws EOutOfResources "Out of memory" when memory runs out.
class THugeBuffer final {
 public:
  explicit THugeBuffer(std::size_t bytes);
  THugeBuffer(const THugeBuffer&) = delete;
  THugeBuffer& operator=(const THugeBuffer&) = delete;
  ~THugeBuffer();

  char* Data() const noexcept { return m_data; }
  std::size_t Size() const noexcept { return m_size; }

  // Makes it at least `bytes` long, keeping the content; Data() may change. It grows by a
  // quarter at least: the pages are moved, not copied, so a buffer that grows piece by piece
  // costs little, and it never takes much more address space than it holds.
  void Grow(std::size_t bytes);

 private:
  char* m_data;
  std::size_t m_size;
};

}  // namespace vellumtrim
