#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/available_cores.h"
#include "core/run_parts.h"

namespace vellumtrim {

// Keys, each held once as a view, in a table of open addressing that keeps a part of each
// key's hash beside where the key lies, so that only keys of the same hash are compared, byte
// for byte. The table is cut by the keys' hashes into parts: threads fill the parts at once,
// each part on one thread, in the keys' order, so that the first of equal keys is known as
// on one thread. Once made, any number of threads may read it.
class TKeyTable final {
 public:
  TKeyTable() = default;

  // The keys of places 0..count-1, keyOf(place) each, a view that must outlive the table;
  // each is asked for twice, maybe on another thread. With firsts (count bytes), firsts[place]
  // becomes 1 where the key is the first of its equals, 0 where an earlier place has it.
  // Reports 2 * count units of progress after doneBefore of total (work_progress.h); a cancel
  // throws TWorkCancelled, and std::bad_alloc may come.
  template <typename TKeyOf>
  TKeyTable(std::size_t count, const TKeyOf& keyOf, uint8_t* firsts, std::size_t doneBefore,
            std::size_t total);

  bool Contains(std::string_view key) const noexcept;
  // The hash by which keys are found, for the other tables of keys.
  static uint64_t Hash(std::string_view key) noexcept;
  // The bytes of the table itself, without the keys' text.
  std::size_t Bytes() const noexcept;

 private:
  struct TSlot {
    const char* data = nullptr;
    uint32_t length = 0;
    uint32_t tag = 0;  // bits of the key's hash, never 0; 0: an empty slot
  };
  struct TPart {
    std::vector<TSlot> entries;
    std::size_t mask = 0;
  };

  static uint32_t TagOf(uint64_t hash) noexcept { return static_cast<uint32_t>(hash >> 20) | 1; }
  std::size_t PartOf(uint64_t hash) const noexcept {
    return m_partBits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - m_partBits));
  }
  static void Reserve(TPart& part, std::size_t keys);
  // Adds the key unless an equal one is there; whether it was added.
  static bool Add(TPart& part, std::string_view key, uint64_t hash) noexcept;

  std::vector<TPart> m_parts{1};
  unsigned m_partBits = 0;
};

template <typename TKeyOf>
TKeyTable::TKeyTable(std::size_t count, const TKeyOf& keyOf, uint8_t* firsts,
                     std::size_t doneBefore, std::size_t total) {
  // Keys a thread below which no thread is worth starting; parts a thread, so that the threads
  // that take them one after the other end together.
  constexpr std::size_t kKeysPerThread = std::size_t{1} << 16;
  constexpr std::size_t kPartsPerThread = 8;
  const std::size_t threads = std::clamp<std::size_t>(count / kKeysPerThread, 1, AvailableCores());
  m_partBits =
      threads == 1 ? 0 : static_cast<unsigned>(std::bit_width(threads * kPartsPerThread - 1));
  const std::size_t parts = std::size_t{1} << m_partBits;
  m_parts.assign(parts, {});
  TPartReports reports;
  const auto bounds = [&](std::size_t thread) { return count * thread / threads; };
  // First each thread deals its share of the places, in their order, to the parts.
  std::vector<std::vector<std::vector<uint32_t>>> dealt(threads);
  RunParts(threads, [&](std::size_t thread) {
    std::vector<std::vector<uint32_t>>& mine = dealt[thread];
    mine.resize(parts);
    const std::size_t first = bounds(thread);
    for (std::size_t place = first; place < bounds(thread + 1); ++place) {
      if ((place - first) % kUnitsPerReport == 0 &&
          !reports.Report(doneBefore + std::min(count, (place - first) * threads), total)) {
        return;
      }
      mine[PartOf(Hash(keyOf(place)))].push_back(static_cast<uint32_t>(place));
    }
  });
  // Then each part takes its places from the threads' shares in turn: in their order.
  std::atomic<std::size_t> nextPart{0};
  RunParts(threads, [&](std::size_t) {
    for (std::size_t p; (p = nextPart++) < parts;) {
      if (!reports.Report(doneBefore + count + count * p / parts, total)) return;
      std::size_t keys = 0;
      for (const auto& share : dealt) keys += share[p].size();
      TPart& part = m_parts[p];
      Reserve(part, keys);
      for (auto& share : dealt) {
        const std::vector<uint32_t>& places = share[p];
        // The slots of the keys a few places ahead are fetched while these are looked at.
        constexpr std::size_t kAhead = 8;
        uint64_t hashes[kAhead];
        for (std::size_t k = 0; k < std::min(kAhead, places.size()); ++k) {
          hashes[k] = Hash(keyOf(places[k]));
        }
        for (std::size_t k = 0; k < places.size(); ++k) {
          const uint64_t hash = hashes[k % kAhead];
          if (k + kAhead < places.size()) {
            const uint64_t ahead = Hash(keyOf(places[k + kAhead]));
            hashes[k % kAhead] = ahead;
            __builtin_prefetch(&part.entries[ahead & part.mask]);
          }
          const bool added = Add(part, keyOf(places[k]), hash);
          if (firsts != nullptr) firsts[places[k]] = added ? 1 : 0;
        }
        share[p] = {};
      }
    }
  });
}

}  // namespace vellumtrim
