#include "files/huge_buffer.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/huge_memory.h"

namespace vellumtrim {
namespace {

[[noreturn]] void ThrowOutOfMemory() { throw EOutOfResources("Out of memory"); }

// The buffers of a stream (its blocks, its output, the line held across blocks) are made
// and given back again for every file of a run over many: each fresh huge page costs its
// zeroing and each mapping an unmapping with its TLB shootdown, together several times the
// work on a small file. So the thread keeps what a stream gives back, up to what one stream
// holds, and hands it out again; a bigger buffer (a loaded file's text) goes back at once.
constexpr std::size_t kLargestKeptBytes = std::size_t{4} << 20;
constexpr std::size_t kKeptBytesAThread = std::size_t{12} << 20;

class TSpareMappings final {
 public:
  TSpareMappings() = default;
  TSpareMappings(const TSpareMappings&) = delete;
  TSpareMappings& operator=(const TSpareMappings&) = delete;
  ~TSpareMappings() {
    for (const auto& [memory, size] : m_kept) UnmapHugeMemory(memory, size);
  }

  // A kept mapping of exactly `size` bytes (huge-page rounded), or nullptr.
  void* Take(std::size_t size) noexcept {
    const auto found = std::find_if(m_kept.begin(), m_kept.end(),
                                    [size](const auto& kept) { return kept.second == size; });
    if (found == m_kept.end()) return nullptr;
    void* const memory = found->first;
    m_keptBytes -= size;
    m_kept.erase(found);
    return memory;
  }

  // Keeps the mapping, or unmaps it when it is too big or the thread keeps enough.
  void Give(void* memory, std::size_t size) noexcept {
    if (size <= kLargestKeptBytes && m_keptBytes + size <= kKeptBytesAThread) {
      try {
        m_kept.emplace_back(memory, size);
        m_keptBytes += size;
        return;
      } catch (const std::bad_alloc&) {
        // No room for the note: it goes back.
      }
    }
    UnmapHugeMemory(memory, size);
  }

 private:
  std::vector<std::pair<void*, std::size_t>> m_kept;
  std::size_t m_keptBytes = 0;
};

thread_local TSpareMappings spares;

void* MapOrReuse(std::size_t bytes) noexcept {
  const std::size_t size = RoundUpToHugePages(bytes);
  if (size < bytes) return nullptr;
  void* const kept = spares.Take(size);
  return kept != nullptr ? kept : MapHugeMemory(bytes);
}

}  // namespace

THugeBuffer::THugeBuffer(std::size_t bytes)
    : m_data(static_cast<char*>(MapOrReuse(bytes))), m_size(RoundUpToHugePages(bytes)) {
  if (m_data == nullptr) ThrowOutOfMemory();
}

THugeBuffer::~THugeBuffer() { spares.Give(m_data, m_size); }

void THugeBuffer::Grow(std::size_t bytes) {
  if (bytes <= m_size) return;
  const std::size_t size = RoundUpToHugePages(std::max(bytes, m_size + m_size / 4));
  void* grown = RemapHugeMemory(m_data, m_size, size);
  if (grown == nullptr) ThrowOutOfMemory();
  m_data = static_cast<char*>(grown);
  m_size = size;
}

}  // namespace vellumtrim
