#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/huge_memory.h"

namespace vellumtrim {

// An array of plain values in huge-page memory (huge_memory.h), for the big per-line arrays of
// one piece of work: fresh small pages cost more to touch here than the work done on them, and
// the array grows by moving its pages, not by copying them, into a new mapping, which needs the
// room for both. Throws std::bad_alloc when memory
// runs out. New elements read as zeros.
template <typename T>
class THugeArray final {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  THugeArray() noexcept = default;
  explicit THugeArray(std::size_t count) { Resize(count); }
  THugeArray(THugeArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  THugeArray& operator=(THugeArray&& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    return *this;
  }
  ~THugeArray() { Clear(); }

  T* Data() noexcept { return m_data; }
  const T* Data() const noexcept { return m_data; }
  std::size_t Size() const noexcept { return m_size; }
  bool Empty() const noexcept { return m_size == 0; }
  T& operator[](std::size_t i) noexcept { return m_data[i]; }
  const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
  T* begin() noexcept { return m_data; }
  T* end() noexcept { return m_data + m_size; }

  // Grows (by a quarter at least) or shrinks to count elements, keeping the first of them.
  void Resize(std::size_t count) {
    if (count > m_capacity) Reserve(std::max(count, m_capacity + m_capacity / 4));
    m_size = count;
  }
  void PushBack(const T& value) {
    if (m_size == m_capacity) Reserve(m_capacity + m_capacity / 4 + 1);
    m_data[m_size++] = value;
  }
  // Gives the memory back.
  void Clear() noexcept {
    if (m_data != nullptr) UnmapHugeMemory(m_data, m_capacity * sizeof(T));
    m_data = nullptr;
    m_size = m_capacity = 0;
  }

 private:
  void Reserve(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = RoundUpToHugePages(count * sizeof(T));
    void* memory = MapHugeMemory(bytes);
    if (memory != nullptr && m_data != nullptr) {
      // The pages moved into a mapping that starts on a huge page, as the kernel's choice of
      // a place might not: they would be split into small ones, as would those it grows by.
      const std::size_t held = RoundUpToHugePages(m_capacity * sizeof(T));
      if (mremap(m_data, held, held, MREMAP_MAYMOVE | MREMAP_FIXED, memory) == MAP_FAILED) {
        UnmapHugeMemory(memory, bytes);
        memory = nullptr;
      }
    }
    if (memory == nullptr) throw std::bad_alloc();
    m_data = static_cast<T*>(memory);
    m_capacity = bytes / sizeof(T);
  }

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;  // elements the mapping holds
};

}  // namespace vellumtrim
