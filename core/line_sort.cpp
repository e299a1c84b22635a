#include "core/line_sort.h"

#include <algorithm>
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

namespace vellumtrim {
namespace {

// A line's key as the sort compares it: its first eight bytes as one number, to settle most
// comparisons without reading the key, and where the whole key lies.
struct TSortEntry {
  uint64_t head;
  const char* key;
  uint32_t length;
  uint32_t place;
};

uint64_t HeadOf(const char* key, std::size_t length) noexcept {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, key, std::min<std::size_t>(length, 8));
  uint64_t head = 0;
  for (const unsigned char byte : bytes) head = head << 8 | byte;
  return head;
}

// Whether a's key comes before b's, the keys compared as bytes.
int CompareKeys(const TSortEntry& a, const TSortEntry& b) noexcept {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  if (a.length > 8 && b.length > 8) {
    const int bytes = std::memcmp(a.key + 8, b.key + 8, std::min(a.length, b.length) - 8);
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
    RunParts(parts, [&](std::size_t part) {
      const std::size_t first = bounds(part);
      const std::size_t last = bounds(part + 1);
      if (!m_keys) {
        for (std::size_t i = first; i < last; ++i) {
          const std::string_view line = lines.LineAt(i);
          entries[i] = {HeadOf(line.data(), line.size()), line.data(),
                        static_cast<uint32_t>(line.size()), static_cast<uint32_t>(i)};
        }
      } else {
        // The keys one after the other, their ends noted first: the text grows as they come.
        const TLineKey key = m_keys();
        std::string& text = keyTexts[part];
        std::vector<std::size_t> ends(last - first);
        for (std::size_t i = first; i < last; ++i) {
          key(lines.LineAt(i), text);
          ends[i - first] = text.size();
        }
        std::size_t start = 0;
        for (std::size_t i = first; i < last; ++i) {
          const std::size_t end = ends[i - first];
          const char* const data = text.data() + start;
          entries[i] = {HeadOf(data, end - start), data, static_cast<uint32_t>(end - start),
                        static_cast<uint32_t>(i)};
          start = end;
        }
      }
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                entries.begin() + static_cast<std::ptrdiff_t>(last), TBefore{m_reverse});
    });
    MergeParts(entries, parts, bounds);
    std::vector<uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].place;
    return order;
  }

  // The sorted parts merged two by two, the pairs of a round on threads of their own.
  template <typename TBounds>
  void MergeParts(std::vector<TSortEntry>& entries, std::size_t parts, TBounds bounds) const {
    if (parts == 1) return;
    std::vector<std::size_t> edges;
    for (std::size_t part = 0; part <= parts; ++part) edges.push_back(bounds(part));
    std::vector<TSortEntry> merged(entries.size());
    while (edges.size() > 2) {
      const std::size_t pairs = (edges.size() - 1) / 2;
      const bool odd = (edges.size() - 1) % 2 == 1;
      RunParts(pairs + (odd ? 1 : 0), [&](std::size_t pair) {
        const auto at = [&](std::size_t edge) {
          return entries.begin() + static_cast<std::ptrdiff_t>(edges[edge]);
        };
        const auto out = merged.begin() + static_cast<std::ptrdiff_t>(edges[2 * pair]);
        if (pair == pairs) {
          std::copy(at(2 * pair), at(2 * pair + 1), out);  // the odd part out, as it is
          return;
        }
        std::merge(at(2 * pair), at(2 * pair + 1), at(2 * pair + 1), at(2 * pair + 2), out,
                   TBefore{m_reverse});
      });
      std::vector<std::size_t> next;
      for (std::size_t edge = 0; edge < edges.size(); edge += 2) next.push_back(edges[edge]);
      if (next.back() != edges.back()) next.push_back(edges.back());
      edges = std::move(next);
      entries.swap(merged);
    }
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
