#include "core/prefault_ahead.h"

#include <system_error>

#include "core/huge_memory.h"

namespace vellumtrim {
namespace {

// Small ranges are not worth threads.
constexpr std::size_t kLeastRangeBytes = 4 * kHugePageBytes;

}  // namespace

TPrefaultAhead::TPrefaultAhead(char* begin, std::size_t bytes, unsigned threads) noexcept
    : m_begin(begin), m_bytes(bytes & ~(kHugePageBytes - 1)) {
  if (begin == nullptr || m_bytes < kLeastRangeBytes) return;
  try {
    m_threads.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) m_threads.emplace_back([this] { Fault(); });
  } catch (const std::exception&) {
    // Fewer threads, or none: the pass faults in the rest itself, as it would anyway.
  }
}

TPrefaultAhead::~TPrefaultAhead() {
  m_stop = true;
  for (std::thread& thread : m_threads) thread.join();
}

void TPrefaultAhead::Fault() noexcept {
  while (!m_stop.load(std::memory_order_relaxed)) {
    const std::size_t page = m_next.fetch_add(kHugePageBytes, std::memory_order_relaxed);
    if (page >= m_bytes) return;
    // A page the pass has begun is faulted in already, by the pass.
    if (page < m_reached.load(std::memory_order_relaxed)) continue;
    if (!PopulateHugeMemory(m_begin + page, kHugePageBytes)) return;
  }
}

}  // namespace vellumtrim
