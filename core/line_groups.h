#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/huge_array.h"
#include "core/key_table.h"

namespace vellumtrim {

// Lines grouped by their bytes, exactly, so that what a line needs once for all its equals (a
// sort's key) is made once a group: real lists repeat their lines many times. A table of open
// addressing keeps each group's number beside a part of its hash; the bytes of a group are its
// first line's, which the caller keeps, so that the lines may move while they are grouped.
class TLineGroups final {
 public:
  TLineGroups() { Grow(); }

  // Adds lines 0..count-1, lineAt(place) each, and tells take(place, group) of each one's group:
  // the one whose first line, lineOf(group), holds the same bytes, else a new one, numbered
  // Count() before. Throws std::bad_alloc.
  // The slots of the lines some places ahead, and the first lines of their groups, are fetched
  // while these are looked at: the table and the lines lie anywhere in memory.
  template <typename TLineAt, typename TLineOf, typename TTake>
  void AddAll(std::size_t count, const TLineAt& lineAt, const TLineOf& lineOf, const TTake& take);
  // The group of one line, as AddAll finds it, for lines that come one at a time.
  template <typename TLineOf>
  uint32_t AddOne(std::string_view line, const TLineOf& lineOf) {
    return Add(line, TKeyTable::Hash(line), lineOf);
  }
  std::size_t Count() const noexcept { return m_hashes.size(); }
  // The bytes the table holds.
  std::size_t Bytes() const noexcept;

 private:
  struct TSlot {
    uint32_t group = 0;
    uint32_t tag = 0;  // bits of the group's hash, never 0; 0: an empty slot
  };

  // The group of a line of those bytes: the one whose first line, lineOf(group), holds them, else
  // a new one, numbered Count() before the call. Throws std::bad_alloc.
  template <typename TLineOf>
  uint32_t Add(std::string_view line, uint64_t hash, const TLineOf& lineOf);
  static uint32_t TagOf(uint64_t hash) noexcept { return static_cast<uint32_t>(hash >> 32) | 1; }
  void Grow();
  void Place(uint32_t group, uint64_t hash) noexcept;

  std::vector<TSlot> m_slots;
  std::size_t m_mask = 0;
  std::vector<uint64_t> m_hashes;  // a group's, to place it again as the table grows
};

// Whether lines in that many groups are worth grouping: a key made by a rule (a language's
// order) costs twenty times what finding a line's group does, so that even a list that repeats
// one line in ten gains; lines that are their own keys must repeat every other line.
inline bool GroupsPay(std::size_t groups, std::size_t lines, bool keyed) noexcept {
  return keyed ? groups * 16 <= lines * 15 : groups * 2 <= lines;
}

// The places of lines in the order of their groups' ranks, lines of one rank in their first
// order: a stable counting sort. groupOf: each line's group; rankOf: each group's rank, below
// ranks.
std::vector<uint32_t> PlacesByRank(const uint32_t* groupOf, std::size_t count,
                                   const std::vector<uint32_t>& rankOf, std::size_t ranks);

template <typename TLineAt, typename TLineOf, typename TTake>
void TLineGroups::AddAll(std::size_t count, const TLineAt& lineAt, const TLineOf& lineOf,
                         const TTake& take) {
  constexpr std::size_t kAhead = 32;
  constexpr std::size_t kFirstAhead = kAhead / 2;
  constexpr std::size_t kCacheLine = 64;
  uint64_t hashes[kAhead];
  for (std::size_t k = 0; k < std::min(kAhead, count); ++k) {
    hashes[k] = TKeyTable::Hash(lineAt(k));
    __builtin_prefetch(&m_slots[hashes[k] & m_mask]);
  }
  for (std::size_t place = 0; place < count; ++place) {
    if (place + kFirstAhead < count) {
      const uint64_t ahead = hashes[(place + kFirstAhead) % kAhead];
      const TSlot& slot = m_slots[ahead & m_mask];
      if (slot.tag == TagOf(ahead)) {
        const std::string_view first = lineOf(slot.group);
        __builtin_prefetch(first.data());
        if (first.size() > kCacheLine) __builtin_prefetch(first.data() + kCacheLine);
      }
    }
    const uint64_t hash = hashes[place % kAhead];
    if (place + kAhead < count) {
      const uint64_t ahead = TKeyTable::Hash(lineAt(place + kAhead));
      hashes[place % kAhead] = ahead;
      __builtin_prefetch(&m_slots[ahead & m_mask]);
    }
    take(place, Add(lineAt(place), hash, lineOf));
  }
}

template <typename TLineOf>
uint32_t TLineGroups::Add(std::string_view line, uint64_t hash, const TLineOf& lineOf) {
  if ((m_hashes.size() + 1) * 2 > m_slots.size()) Grow();
  const uint32_t tag = TagOf(hash);
  for (std::size_t s = hash & m_mask;; s = (s + 1) & m_mask) {
    TSlot& slot = m_slots[s];
    if (slot.tag == 0) {
      const auto group = static_cast<uint32_t>(m_hashes.size());
      m_hashes.push_back(hash);
      slot = {group, tag};
      return group;
    }
    if (slot.tag == tag) {
      const std::string_view first = lineOf(slot.group);
      if (first.size() == line.size() &&
          (line.empty() || std::memcmp(first.data(), line.data(), line.size()) == 0)) {
        return slot.group;
      }
    }
  }
}

}  // namespace vellumtrim
