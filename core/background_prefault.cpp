#include "core/background_prefault.h"

#include <system_error>

#include "core/huge_memory.h"

namespace vellumtrim {
namespace {

// Small ranges are not worth a thread.
constexpr std::size_t kLeastBytes = 4 * kHugePageBytes;

}  // namespace

TBackgroundPrefault::TBackgroundPrefault(char* begin, std::size_t bytes) noexcept
    : m_begin(begin), m_bytes(bytes) {
  if (begin == nullptr || bytes < kLeastBytes) return;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a second thread the caller touches the memory itself, as it would anyway.
  }
}

TBackgroundPrefault::~TBackgroundPrefault() {
  m_stop.store(true, std::memory_order_relaxed);
  if (m_thread.joinable()) m_thread.join();
}

void TBackgroundPrefault::Run() noexcept {
  // Whole huge pages from the last one down; the caller's own faults fill in the rest.
  std::size_t end = m_bytes & ~(kHugePageBytes - 1);
  while (end >= kHugePageBytes && !m_stop.load(std::memory_order_relaxed)) {
    const std::size_t start = end - kHugePageBytes;
    if (start < m_reached.load(std::memory_order_relaxed) + kHugePageBytes) return;
    if (!PopulateHugeMemory(m_begin + start, kHugePageBytes)) return;
    end = start;
  }
}

}  // namespace vellumtrim
