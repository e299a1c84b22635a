#include "core/line_sort.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/available_cores.h"
#include "core/huge_array.h"
#include "core/line_groups.h"
#include "core/line_list_limits.h"
#include "core/run_parts.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// A key as the sort orders it: eight of its bytes, from where the sort has come in it (its
// depth, in eights), as one number, read once a depth; and where the whole key lies.
struct TSortEntry {
  uint64_t chunk;
  const char* key;
  uint32_t length;
  uint32_t place;
};

constexpr std::size_t kChunkBytes = 8;

// Eight bytes of the key from `from` on, as one number that compares as they do (zeros past
// the key's end).
uint64_t ChunkOf(const char* key, std::size_t length, std::size_t from) noexcept {
  unsigned char bytes[kChunkBytes] = {};
  if (length > from) std::memcpy(bytes, key + from, std::min(length - from, kChunkBytes));
  uint64_t chunk = 0;
  for (const unsigned char byte : bytes) chunk = chunk << 8 | byte;
  return chunk;
}

TSortEntry EntryOf(const char* key, std::size_t length, std::size_t place) noexcept {
  return {ChunkOf(key, length, 0), key, static_cast<uint32_t>(length),
          static_cast<uint32_t>(place)};
}

// How many of the key's bytes its chunk at depth holds: with the chunk, that orders keys as
// their bytes do there, a key that ends there before one that goes on.
std::size_t BytesAt(const TSortEntry& entry, std::size_t depth) noexcept {
  const std::size_t from = depth * kChunkBytes;
  return entry.length > from ? std::min(entry.length - from, kChunkBytes) : 0;
}

int CompareAt(const TSortEntry& a, const TSortEntry& b, std::size_t depth) noexcept {
  if (a.chunk != b.chunk) return a.chunk < b.chunk ? -1 : 1;
  const std::size_t x = BytesAt(a, depth);
  const std::size_t y = BytesAt(b, depth);
  return x == y ? 0 : (x < y ? -1 : 1);
}

// The keys compared from depth on, their chunks read for depth.
int CompareFrom(const TSortEntry& a, const TSortEntry& b, std::size_t depth) noexcept {
  const int order = CompareAt(a, b, depth);
  if (order != 0 || BytesAt(a, depth) < kChunkBytes) return order;
  const std::size_t from = (depth + 1) * kChunkBytes;
  const std::size_t common = std::min(a.length, b.length) - from;
  const int bytes = common == 0 ? 0 : std::memcmp(a.key + from, b.key + from, common);
  if (bytes != 0) return bytes;
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

// Sorts entries by their keys, either way, and entries of equal keys by their places: a
// three-way radix quicksort (Bentley and Sedgewick's) on eight bytes at a time. It reads each
// key's bytes once for each depth the key reaches, and a run of equal keys, of which real
// lists hold many, is settled by its places without its keys being compared again.
class TEntrySort {
 public:
  // tick(entries) is told of the work as it goes; false from it stops the sort.
  TEntrySort(bool reverse, std::function<bool(std::size_t)> tick)
      : m_reverse(reverse), m_tick(std::move(tick)) {}

  // Sorts [first, last), whose keys agree before depth and whose chunks were read for it;
  // false when told to stop. The parts left to sort within the loop are the largest: each
  // call below has at most half the entries, so that the calls go no deeper than log2 of them.
  bool Sort(TSortEntry* first, TSortEntry* last, std::size_t depth) {
    while (last - first > 1) {
      if (!Tick(static_cast<std::size_t>(last - first))) return false;
      if (last - first <= kFewEntries) {
        SortFew(first, last, depth);
        return true;
      }
      const TSortEntry pivot = MedianOfThree(first, last, depth);
      TSortEntry* before = first;  // [first, before): before the pivot
      TSortEntry* at = first;      // [before, at): equal to it
      TSortEntry* after = last;    // [after, last): after it
      while (at < after) {
        const int order = Order(*at, pivot, depth);
        if (order < 0) {
          std::swap(*before++, *at++);
        } else if (order > 0) {
          std::swap(*at, *--after);
        } else {
          ++at;
        }
      }
      const std::ptrdiff_t sizes[] = {before - first, after - before, last - after};
      const std::size_t largest = static_cast<std::size_t>(
          std::max_element(std::begin(sizes), std::end(sizes)) - std::begin(sizes));
      if (largest != 0 && !Sort(first, before, depth)) return false;
      if (largest != 2 && !Sort(after, last, depth)) return false;
      const bool ended = BytesAt(*before, depth) < kChunkBytes;
      if (largest != 1 || ended) {
        if (!SortEqual(before, after, depth)) return false;
      }
      if (largest == 0) {
        last = before;
      } else if (largest == 2) {
        first = after;
      } else if (ended) {
        return true;
      } else {
        first = before;
        last = after;
        ReadChunks(first, last, ++depth);
      }
    }
    return true;
  }

 private:
  static constexpr std::ptrdiff_t kFewEntries = 16;

  bool Tick(std::size_t entries) {
    m_ticked += entries;
    if (m_ticked < kUnitsPerReport) return true;
    m_ticked = 0;
    return m_tick(kUnitsPerReport);
  }

  int Order(const TSortEntry& a, const TSortEntry& b, std::size_t depth) const noexcept {
    const int order = CompareAt(a, b, depth);
    return m_reverse ? -order : order;
  }

  // Entries whose keys agree up to the end of depth's chunk: equal keys when they end there,
  // else sorted on from the next chunk.
  bool SortEqual(TSortEntry* first, TSortEntry* last, std::size_t depth) {
    if (last - first < 2) return true;
    if (BytesAt(*first, depth) < kChunkBytes) {
      std::sort(first, last,
                [](const TSortEntry& a, const TSortEntry& b) { return a.place < b.place; });
      return true;
    }
    ReadChunks(first, last, depth + 1);
    return Sort(first, last, depth + 1);
  }

  static void ReadChunks(TSortEntry* first, TSortEntry* last, std::size_t depth) {
    // The keys lie anywhere in memory: each is asked for some entries before it is read.
    constexpr std::ptrdiff_t kAhead = 8;
    const std::size_t from = depth * kChunkBytes;
    for (TSortEntry* entry = first; entry < last; ++entry) {
      if (last - entry > kAhead) __builtin_prefetch(entry[kAhead].key + from);
      entry->chunk = ChunkOf(entry->key, entry->length, from);
    }
  }

  TSortEntry MedianOfThree(const TSortEntry* first, const TSortEntry* last,
                           std::size_t depth) const noexcept {
    const TSortEntry& a = first[0];
    const TSortEntry& b = first[(last - first) / 2];
    const TSortEntry& c = last[-1];
    if (Order(a, b, depth) < 0) {
      if (Order(b, c, depth) < 0) return b;
      return Order(a, c, depth) < 0 ? c : a;
    }
    if (Order(a, c, depth) < 0) return a;
    return Order(b, c, depth) < 0 ? c : b;
  }

  void SortFew(TSortEntry* first, TSortEntry* last, std::size_t depth) const {
    const auto before = [this, depth](const TSortEntry& a, const TSortEntry& b) {
      const int order = CompareFrom(a, b, depth);
      if (order != 0) return m_reverse ? order > 0 : order < 0;
      return a.place < b.place;
    };
    for (TSortEntry* entry = first + 1; entry < last; ++entry) {
      const TSortEntry moved = *entry;
      TSortEntry* to = entry;
      for (; to > first && before(moved, to[-1]); --to) *to = to[-1];
      *to = moved;
    }
  }

  const bool m_reverse;
  const std::function<bool(std::size_t)> m_tick;
  std::size_t m_ticked = 0;
};

// Lines per part of the work below which no thread is worth starting.
constexpr std::size_t kLinesPerThread = 1 << 16;

class TSortRule final : public TWholeListRule {
 public:
  TSortRule(TLineKeys keys, bool reverse)
      : m_keys(std::move(keys)),
        m_reverse(reverse),
        m_order{TKeyedOrder::TMethod::Sort, m_keys, reverse} {}

  const TKeyedOrder* KeyedOrder() const noexcept override { return &m_order; }

  std::vector<uint32_t> Arrange(const TLineView& lines) const override {
    try {
      std::vector<uint32_t> order;
      if (GroupedOrder(lines, order)) return order;
      return Sorted(lines);
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
  }

 private:
  // Equal lines, of which real lists hold many, need one key: the lines grouped by their bytes,
  // each group's key made and the keys sorted, then the lines dealt out in their groups' order.
  // False, with nothing given, where the lines repeat too little for that to pay, as the first
  // of them show and the count of groups goes on showing.
  bool GroupedOrder(const TLineView& lines, std::vector<uint32_t>& order) const {
    const std::size_t count = lines.count;
    if (count < 2) return false;
    THugeArray<uint32_t> groupOf(count);
    std::vector<uint32_t> firstOf;
    TLineGroups groups;
    const auto lineOf = [&](uint32_t group) { return lines.LineAt(firstOf[group]); };
    for (std::size_t first = 0; first < count; first += kGroupsCheckedEvery) {
      if (!GroupsPay(firstOf.size(), first, bool(m_keys))) return false;
      ReportWorkProgress(first, count);
      groups.AddAll(
          std::min(kGroupsCheckedEvery, count - first),
          [&](std::size_t k) { return lines.LineAt(first + k); }, lineOf,
          [&](std::size_t k, uint32_t group) {
            if (group == firstOf.size()) firstOf.push_back(static_cast<uint32_t>(first + k));
            groupOf[first + k] = group;
          });
    }
    if (!GroupsPay(firstOf.size(), count, bool(m_keys))) return false;
    THugeArray<TLineRecord> firstLines(firstOf.size());
    for (std::size_t group = 0; group < firstOf.size(); ++group) {
      firstLines[group] = lines.RecordAt(firstOf[group]);
    }
    TLineView keys;
    keys.records = firstLines.Data();
    keys.count = firstLines.Size();
    THugeArray<char> keyText;
    THugeArray<TLineRecord> keyRecords;
    if (m_keys) {
      TKeyMaker(m_keys).Make(keys, 0, keyText, keyRecords);
      const char* at = keyText.Data();
      for (TLineRecord& record : keyRecords) {
        record.data = at;
        at += record.length;
      }
      keys.records = keyRecords.Data();
    }
    order = SortedByGroupKeys(keys, groupOf.Data(), count, m_reverse);
    return true;
  }

  // How often the count of groups is looked at.
  static constexpr std::size_t kGroupsCheckedEvery = std::size_t{1} << 16;

  std::vector<uint32_t> Sorted(const TLineView& lines) const {
    const std::size_t count = lines.count;
    if (count == 0) return {};
    const std::size_t parts = std::clamp<std::size_t>(count / kLinesPerThread, 1, AvailableCores());
    THugeArray<TSortEntry> entries(count);
    std::vector<THugeArray<char>> keyTexts(m_keys ? parts : 0);
    auto bounds = [&](std::size_t part) { return count * part / parts; };
    // Half the work for the keys, half for their order; the parts go at one pace.
    TPartReports reports;
    const auto reported = [&](std::size_t first, std::size_t i) {
      return (i - first) % kUnitsPerReport != 0 ||
             reports.Report(std::min(count, (i - first) * parts), 2 * count);
    };
    RunParts(parts, [&](std::size_t part) {
      const std::size_t first = bounds(part);
      const std::size_t last = bounds(part + 1);
      if (!m_keys) {
        for (std::size_t i = first; i < last; ++i) {
          if (!reported(first, i)) return;
          const std::string_view line = lines.LineAt(i);
          entries[i] = EntryOf(line.data(), line.size(), i);
        }
        return;
      }
      // The keys one after the other, each entry noting where its key starts until the text,
      // which moves as it grows, is whole.
      const TLineKey key = m_keys();
      THugeArray<char>& text = keyTexts[part];
      std::string made;
      for (std::size_t i = first; i < last; ++i) {
        if (!reported(first, i)) return;
        made.clear();
        key(lines.LineAt(i), made);
        const std::size_t start = text.Size();
        text.Resize(start + made.size());
        if (!made.empty()) std::memcpy(text.Data() + start, made.data(), made.size());
        entries[i] = {start, nullptr, static_cast<uint32_t>(made.size()), static_cast<uint32_t>(i)};
      }
      for (std::size_t i = first; i < last; ++i) {
        const char* const data = text.Data() + entries[i].chunk;
        entries[i] = EntryOf(data, entries[i].length, i);
      }
    });
    ReportWorkProgress(count, 2 * count);
    const THugeArray<TSortEntry> sorted = ByBuckets(entries, parts, bounds);
    std::vector<uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = sorted[i].place;
    return order;
  }

  // The entries sorted: dealt by the first two bytes of their keys into buckets in the order of
  // the keys, each part's in its order, then the buckets sorted, as many at once as there are
  // parts.
  template <typename TBounds>
  THugeArray<TSortEntry> ByBuckets(THugeArray<TSortEntry>& entries, std::size_t parts,
                                   TBounds bounds) const {
    constexpr std::size_t kBuckets = std::size_t{1} << 16;
    const auto bucketOf = [this](const TSortEntry& entry) {
      const auto bucket = static_cast<std::size_t>(entry.chunk >> 48);
      return m_reverse ? kBuckets - 1 - bucket : bucket;
    };
    std::vector<std::vector<std::size_t>> counts(parts, std::vector<std::size_t>(kBuckets));
    RunParts(parts, [&](std::size_t part) {
      for (std::size_t i = bounds(part); i < bounds(part + 1); ++i) {
        ++counts[part][bucketOf(entries[i])];
      }
    });
    std::vector<std::size_t> starts(kBuckets + 1);
    std::size_t at = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      starts[bucket] = at;
      for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t n = counts[part][bucket];
        counts[part][bucket] = at;  // where the part's entries of the bucket go
        at += n;
      }
    }
    starts[kBuckets] = at;
    THugeArray<TSortEntry> sorted(entries.Size());
    RunParts(parts, [&](std::size_t part) {
      std::vector<std::size_t>& next = counts[part];
      for (std::size_t i = bounds(part); i < bounds(part + 1); ++i) {
        sorted[next[bucketOf(entries[i])]++] = entries[i];
      }
    });
    entries.Clear();
    std::atomic<std::size_t> nextBucket{0};
    TPartReports reports;
    const std::size_t count = sorted.Size();
    RunParts(parts, [&](std::size_t) {
      std::size_t bucket = 0;
      // Heard within a bucket too, which may hold every line.
      TEntrySort sort(m_reverse, [&](std::size_t) {
        return reports.Report(count + starts[bucket], 2 * count);
      });
      for (bucket = nextBucket++; bucket < kBuckets; bucket = nextBucket++) {
        if (!sort.Sort(sorted.Data() + starts[bucket], sorted.Data() + starts[bucket + 1], 0)) {
          return;
        }
      }
    });
    return sorted;
  }

  TLineKeys m_keys;
  bool m_reverse;
  TKeyedOrder m_order;
};

}  // namespace

TKeyMaker::TKeyMaker(TLineKeys keys) : m_keys(std::move(keys)) {}

TKeyMaker::~TKeyMaker() = default;

void TKeyMaker::Make(const TLineView& lines, std::size_t first, THugeArray<char>& text,
                     THugeArray<TLineRecord>& records) {
  const std::size_t count = lines.count - first;
  const std::size_t parts = std::clamp<std::size_t>(count / kLinesPerThread, 1, AvailableCores());
  while (m_makers.size() < parts) m_makers.push_back(m_keys());
  const auto bounds = [&](std::size_t part) { return first + count * part / parts; };
  const std::size_t firstRecord = records.Size();
  records.Resize(firstRecord + count);
  // Each part's keys in a text of its own, then all copied to the end of text, each part's at
  // once, where the sizes of those before put it.
  std::vector<THugeArray<char>> made(parts);
  RunParts(parts, [&](std::size_t part) {
    std::string key;
    for (std::size_t i = bounds(part); i < bounds(part + 1); ++i) {
      key.clear();
      m_makers[part](lines.LineAt(i), key);
      const std::size_t at = made[part].Size();
      made[part].Resize(at + key.size());
      if (!key.empty()) std::memcpy(made[part].Data() + at, key.data(), key.size());
      records[firstRecord + i - first] = {nullptr, static_cast<uint32_t>(key.size()),
                                          TTextStore::kNoAnchor};
    }
  });
  std::vector<std::size_t> starts(parts + 1, text.Size());
  for (std::size_t part = 0; part < parts; ++part) {
    starts[part + 1] = starts[part] + made[part].Size();
  }
  text.Resize(starts[parts]);
  RunParts(parts, [&](std::size_t part) {
    if (!made[part].Empty())
      std::memcpy(text.Data() + starts[part], made[part].Data(), made[part].Size());
    made[part].Clear();
  });
}

std::vector<uint32_t> SortedByGroupKeys(const TLineView& keys, const uint32_t* groupOf,
                                        std::size_t count, bool reverse) {
  const std::vector<uint32_t> sorted = SortRule({}, reverse)->Arrange(keys);
  if (keys.count == count) {
    bool alone = true;  // each line a group of its own, in their order: sorted as the keys are
    for (std::size_t place = 0; alone && place < count; ++place) alone = groupOf[place] == place;
    if (alone) return sorted;
  }
  // Equal keys of one rank, so that the lines of groups whose keys are equal (lines equal but
  // for letter case, where it does not count) keep their first order among them.
  std::vector<uint32_t> ranks(keys.count);
  uint32_t rank = 0;
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    if (keys.LineAt(sorted[k]) != keys.LineAt(sorted[k - 1])) ++rank;
    ranks[sorted[k]] = rank;
  }
  return PlacesByRank(groupOf, count, ranks, keys.count);
}

std::shared_ptr<const TWholeListRule> SortRule(TLineKeys keys, bool reverse) {
  return std::make_shared<TSortRule>(std::move(keys), reverse);
}

TLineStage SortStage(TLineKeys keys, bool reverse) {
  return WholeListStage(SortRule(std::move(keys), reverse));
}

}  // namespace vellumtrim
