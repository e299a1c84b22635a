#include "core/line_starts.h"

#include <algorithm>
#include <cstring>

#include "core/huge_memory.h"
#include "core/line_list_limits.h"
#include "core/line_records.h"

namespace vellumtrim {

TLineStarts::~TLineStarts() { ReleaseLines(false); }

bool TLineStarts::MapStarts(std::size_t capacity) noexcept {
  auto* const starts = static_cast<uint32_t*>(m_store->MapMemory(capacity * sizeof(uint32_t)));
  if (starts == nullptr) return false;
  SetStarts(starts, RoundUpToHugePages(capacity * sizeof(uint32_t)) / sizeof(uint32_t));
  return true;
}

void TLineStarts::BeginText(TTextStore::TPlace block) noexcept {
  m_view.text = block.data;
  m_view.lastEnd = block.data;
  m_view.textAnchor = block.anchor;
  m_view.count = 0;
  m_evenEmpty = true;
}

void TLineStarts::WriteLeadingStarts() noexcept {
  if (!m_evenEmpty) return;
  // The room is there: Append grows the table for every line, written or not.
  for (std::size_t i = 0; i < m_view.count; ++i) {
    m_starts[i] = static_cast<uint32_t>(m_firstStart + i * m_step);
  }
  m_evenEmpty = false;
}

void TLineStarts::Grow() {
  if (m_view.count >= kMaxLines) ThrowUnableToInsert();
  const std::size_t capacity = std::min(std::max(kFirstLineCapacity, m_capacity * 2), kMaxLines);
  void* const grown =
      m_store->RemapMemory(m_starts, m_capacity * sizeof(uint32_t), capacity * sizeof(uint32_t));
  if (grown == nullptr) ThrowUnableToInsert();
  SetStarts(static_cast<uint32_t*>(grown),
            RoundUpToHugePages(capacity * sizeof(uint32_t)) / sizeof(uint32_t));
}

void TLineStarts::EndLoad(std::vector<uint32_t> tally) noexcept {
  m_slabUsers = std::move(tally);
  if (m_view.count > 0) {
    // The list goes on reading between its lines: it holds the slabs from its first line to
    // its last, which the block gives up now.
    const char* const first = m_view.text + m_starts[0];
    const auto length = std::max<std::size_t>(static_cast<std::size_t>(m_view.lastEnd - first), 1);
    const auto [firstSlab, lastSlab] = m_store->SlabsOf(first, length, m_view.textAnchor);
    for (uint32_t slab = firstSlab; slab <= lastSlab; ++slab) m_store->AddUsers(slab, 1);
    m_heldFirst = firstSlab;
    m_heldLast = lastSlab;
  }
  // The table was made for the shortest lines likely: give back what they did not need.
  const std::size_t mapped = RoundUpToHugePages(m_capacity * sizeof(uint32_t));
  const std::size_t needed =
      RoundUpToHugePages(std::max<std::size_t>(m_view.count, 1) * sizeof(uint32_t));
  if (needed < mapped) {
    UnmapHugeMemory(reinterpret_cast<char*>(m_starts) + needed, mapped - needed);
    m_capacity = needed / sizeof(uint32_t);
  }
}

bool TLineStarts::MoveToTextOf(const TLineView& same) noexcept {
  const std::size_t count = m_view.count;
  if (count == 0 || same.starts == nullptr || same.count != count ||
      same.textAnchor == m_view.textAnchor) {
    return false;
  }
  const auto length = static_cast<std::size_t>(m_view.lastEnd - m_view.text);
  if (static_cast<std::size_t>(same.lastEnd - same.text) != length ||
      std::memcmp(same.starts, m_starts, count * sizeof(uint32_t)) != 0 ||
      std::memcmp(same.text + m_starts[0], m_view.text + m_starts[0], length - m_starts[0]) != 0) {
    return false;
  }
  // The same bytes at the same offsets lie in the same slabs of each region: the users move
  // slab for slab, taken up there before they are given back here.
  const uint32_t from = m_view.textAnchor;
  const uint32_t to = same.textAnchor;
  for (std::size_t i = 0; i < m_slabUsers.size(); ++i) {
    if (m_slabUsers[i] > 0) m_store->AddUsers(to + static_cast<uint32_t>(i), m_slabUsers[i]);
  }
  const uint32_t heldFirst = m_heldFirst;
  const uint32_t heldLast = m_heldLast;
  for (uint32_t slab = heldFirst; slab <= heldLast; ++slab) m_store->AddUsers(to + slab - from, 1);
  for (std::size_t i = 0; i < m_slabUsers.size(); ++i) {
    if (m_slabUsers[i] > 0) m_store->RemoveUsers(from + static_cast<uint32_t>(i), m_slabUsers[i]);
  }
  ReleaseTextHold();
  m_heldFirst = to + heldFirst - from;
  m_heldLast = to + heldLast - from;
  m_view.text = same.text;
  m_view.lastEnd = same.text + length;
  m_view.textAnchor = to;
  return true;
}

void TLineStarts::ReleaseTextHold() noexcept {
  if (m_heldFirst == TTextStore::kNoAnchor) return;
  for (uint32_t slab = m_heldFirst; slab <= m_heldLast; ++slab) m_store->RemoveUserOf(slab);
  m_heldFirst = TTextStore::kNoAnchor;
}

void TLineStarts::ReleaseLines(bool forget) noexcept {
  if (!forget) {
    for (std::size_t i = 0; i < m_slabUsers.size(); ++i) {
      if (m_slabUsers[i] > 0) {
        m_store->RemoveUsers(m_view.textAnchor + static_cast<uint32_t>(i), m_slabUsers[i]);
      }
    }
    ReleaseTextHold();
  }
  m_slabUsers.clear();
  m_heldFirst = TTextStore::kNoAnchor;
  UnmapHugeMemory(m_starts, m_capacity * sizeof(uint32_t));
  SetStarts(nullptr, 0);
  m_view = {};
}

std::unique_ptr<TLineRecords> TLineStarts::ToRecords() {
  WriteLeadingStarts();
  std::unique_ptr<TLineRecords> records = CopyRecords();
  // The records hold the users line by line; the slabs between the lines are no longer read.
  m_slabUsers.clear();
  ReleaseTextHold();
  return records;
}

}  // namespace vellumtrim
