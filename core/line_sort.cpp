#include "core/line_sort.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/available_cores.h"
#include "core/line_list_limits.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// A line's key as the sort compares it: its first eight bytes as one number, to settle most
// comparisons without reading the key, and where the whole key lies.
struct TSortEntry {
  uint64_t head;
  uint64_t nextHead;  // the next eight bytes
  const char* key;
  uint32_t length;
  uint32_t place;
};

// Eight bytes of the key from `from` on, as one number that compares as they do (zeros past
// the key's end).
uint64_t HeadOf(const char* key, std::size_t length, std::size_t from) noexcept {
  unsigned char bytes[8] = {};
  if (length > from) std::memcpy(bytes, key + from, std::min<std::size_t>(length - from, 8));
  uint64_t head = 0;
  for (const unsigned char byte : bytes) head = head << 8 | byte;
  return head;
}

TSortEntry EntryOf(const char* key, std::size_t length, std::size_t place) noexcept {
  return {HeadOf(key, length, 0), HeadOf(key, length, 8), key, static_cast<uint32_t>(length),
          static_cast<uint32_t>(place)};
}

// Whether a's key comes before b's, the keys compared as bytes.
int CompareKeys(const TSortEntry& a, const TSortEntry& b) noexcept {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  if (a.nextHead != b.nextHead) return a.nextHead < b.nextHead ? -1 : 1;
  constexpr uint32_t kHeld = 16;
  if (a.length > kHeld && b.length > kHeld) {
    const int bytes =
        std::memcmp(a.key + kHeld, b.key + kHeld, std::min(a.length, b.length) - kHeld);
    if (bytes != 0) return bytes;
  }
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

// Lines of equal keys by their places, whichever way the keys go: a total order, so that a sort
// that is not stable keeps the first order of equal lines.
struct TBefore {
  bool reverse;
  bool operator()(const TSortEntry& a, const TSortEntry& b) const noexcept {
    const int keys = CompareKeys(a, b);
    if (keys != 0) return reverse ? keys > 0 : keys < 0;
    return a.place < b.place;
  }
};

// Runs work(part) for parts 0..parts-1, each on a thread of its own but the first, which runs
// here; rethrows the first error once all have ended.
template <typename TWork>
void RunParts(std::size_t parts, const TWork& work) {
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      run(part);  // no thread to be had: the part is done here
    }
  }
  run(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// The parts of RunParts report the work's progress (work_progress.h) as they go; only the one on
// the calling thread, which the work's progress is bound to, is heard. A cancel it hears stops
// the other parts at their next report, so that the cancel does not wait for their ends.
class TPartReports {
 public:
  // False when the parts are to stop; throws TWorkCancelled in the part that heard the cancel.
  bool Report(std::size_t done, std::size_t total) {
    if (m_stopped.load(std::memory_order_relaxed)) return false;
    try {
      ReportWorkProgress(done, total);
    } catch (...) {
      m_stopped = true;
      throw;
    }
    return true;
  }

 private:
  std::atomic<bool> m_stopped{false};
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
      return Sorted(lines);
    } catch (const std::bad_alloc&) {
      ThrowUnableToInsert();
    }
  }

 private:
  std::vector<uint32_t> Sorted(const TLineView& lines) const {
    const std::size_t count = lines.count;
    const std::size_t parts = std::clamp<std::size_t>(count / kLinesPerThread, 1, AvailableCores());
    std::vector<TSortEntry> entries(count);
    std::vector<std::string> keyTexts(m_keys ? parts : 0);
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
      } else {
        // The keys one after the other, their ends noted first: the text grows as they come.
        const TLineKey key = m_keys();
        std::string& text = keyTexts[part];
        std::vector<std::size_t> ends(last - first);
        for (std::size_t i = first; i < last; ++i) {
          if (!reported(first, i)) return;
          key(lines.LineAt(i), text);
          ends[i - first] = text.size();
        }
        std::size_t start = 0;
        for (std::size_t i = first; i < last; ++i) {
          const std::size_t end = ends[i - first];
          const char* const data = text.data() + start;
          entries[i] = EntryOf(data, end - start, i);
          start = end;
        }
      }
    });
    ReportWorkProgress(count, 2 * count);
    if (parts == 1) std::sort(entries.begin(), entries.end(), TBefore{m_reverse});
    const std::vector<TSortEntry> sorted =
        parts == 1 ? std::move(entries) : ByBuckets(entries, parts, bounds);
    std::vector<uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = sorted[i].place;
    return order;
  }

  // The entries sorted: dealt by the first two bytes of their keys into buckets in the order of
  // the keys, each part's in its order, then the buckets sorted, as many at once as there are
  // parts. Equal keys keep their places' order, as TBefore orders them.
  template <typename TBounds>
  std::vector<TSortEntry> ByBuckets(const std::vector<TSortEntry>& entries, std::size_t parts,
                                    TBounds bounds) const {
    constexpr std::size_t kBuckets = std::size_t{1} << 16;
    const auto bucketOf = [this](const TSortEntry& entry) {
      const auto bucket = static_cast<std::size_t>(entry.head >> 48);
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
    std::vector<TSortEntry> sorted(entries.size());
    RunParts(parts, [&](std::size_t part) {
      std::vector<std::size_t>& next = counts[part];
      for (std::size_t i = bounds(part); i < bounds(part + 1); ++i) {
        sorted[next[bucketOf(entries[i])]++] = entries[i];
      }
    });
    std::atomic<std::size_t> nextBucket{0};
    TPartReports reports;
    const std::size_t count = entries.size();
    RunParts(parts, [&](std::size_t) {
      for (std::size_t bucket = nextBucket++; bucket < kBuckets; bucket = nextBucket++) {
        constexpr std::size_t kBucketsPerReport = 64;
        if (bucket % kBucketsPerReport == 0 && !reports.Report(count + starts[bucket], 2 * count)) {
          return;
        }
        if (starts[bucket + 1] - starts[bucket] < 2) continue;
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(starts[bucket]),
                  sorted.begin() + static_cast<std::ptrdiff_t>(starts[bucket + 1]),
                  TBefore{m_reverse});
      }
    });
    return sorted;
  }

  TLineKeys m_keys;
  bool m_reverse;
  TKeyedOrder m_order;
};

}  // namespace

std::shared_ptr<const TWholeListRule> SortRule(TLineKeys keys, bool reverse) {
  return std::make_shared<TSortRule>(std::move(keys), reverse);
}

TLineStage SortStage(TLineKeys keys, bool reverse) {
  return WholeListStage(SortRule(std::move(keys), reverse));
}

}  // namespace vellumtrim
