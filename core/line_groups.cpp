/*
 * Rebuilds the group table as it fills and sorts places by rank; Add calls Grow before more than
 * half the slots are taken.
 */
#include "core/line_groups.h"

#include <algorithm>

namespace vellumtrim {

void TLineGroups::Grow() {
  // From 0 slots to 1024, then doubling: a power of two, so m_mask works as a remainder.
  m_slots.assign(std::max<std::size_t>(m_slots.size() * 2, 1024), {});
  m_mask = m_slots.size() - 1;
  for (std::size_t group = 0; group < m_hashes.size(); ++group) {
    Place(static_cast<uint32_t>(group), m_hashes[group]);
  }
}

void TLineGroups::Place(uint32_t group, uint64_t hash) noexcept {
  std::size_t s = hash & m_mask;
  while (m_slots[s].tag != 0) s = (s + 1) & m_mask;
  m_slots[s] = {group, TagOf(hash)};
}

std::size_t TLineGroups::Bytes() const noexcept {
  return m_slots.capacity() * sizeof(TSlot) + m_hashes.capacity() * sizeof(uint64_t);
}

std::vector<uint32_t> PlacesByRank(const uint32_t* groupOf, std::size_t count,
                                   const std::vector<uint32_t>& rankOf, std::size_t ranks) {
  // Ranks 1, 0, 1 give next {0, 1, 2}, summed {0, 1, 3}: each rank's first position, so places
  // becomes {1, 0, 2}.
  std::vector<uint32_t> next(ranks + 1);
  for (std::size_t place = 0; place < count; ++place) ++next[rankOf[groupOf[place]] + 1];
  for (std::size_t rank = 1; rank <= ranks; ++rank) next[rank] += next[rank - 1];
  std::vector<uint32_t> places(count);
  for (std::size_t place = 0; place < count; ++place) {
    places[next[rankOf[groupOf[place]]]++] = static_cast<uint32_t>(place);
  }
  return places;
}

}  // namespace vellumtrim
