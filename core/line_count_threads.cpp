// TLineList::CountLinesMatching: how many lines a filter would find, counted on several threads
// while the list stays as it is.
#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include "core/available_cores.h"
#include "core/line_keep_pass.h"
#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/line_view_search.h"
#include "core/matching_lines.h"
#include "core/pass_threads.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kMostWeighingThreads = 8;

// Counts the lines from first to last that match into count, each for what weight gives, if
// any, a report's worth of lines at a time, so that a reader sees the count grow. Stops early
// when count.stop is set.
void CountPart(const TLineMatcher& matcher, const TLineList::TLineWeight& weight,
               const TLineView& lines, std::size_t first, std::size_t last,
               TLineList::TMatchCount& count) {
  std::size_t matched = 0;
  SearchInStretches(
      matcher, lines, first, last, count.stop, [](std::size_t) {},
      [&](std::size_t line) { matched += weight ? weight(lines.LineAt(line)) : 1; },
      [&](std::size_t from, std::size_t to) {
        count.matched.fetch_add(matched, std::memory_order_relaxed);
        count.searched.fetch_add(to - from, std::memory_order_relaxed);
        matched = 0;
      });
}

}  // namespace

// Each part's thread keeps what it throws, and the first part's error is thrown once all have
// stopped; a part no thread could be had for is counted here after the first. The weight's
// copies are made here, before any thread asks one.
bool TLineList::CountLinesMatching(const TLineMatcher& matcher, TMatchCount& count,
                                   const TLineWeight& weight) const {
  const TLineView& lines = m_table->View();
  const std::size_t total = m_table->Count();
  if (total == 0) return !count.stop.load();
  RankBytesOfLines(matcher, lines, total);
  // A weight asks a rule of every line found, which the processor bounds rather than the memory:
  // it gains from more threads than a search.
  const std::size_t threads =
      weight ? std::clamp<std::size_t>(AvailableCores(), 1, kMostWeighingThreads) : PassThreads();
  const TMatcherParts split(matcher, total >= kLinesForThreads ? threads : 1, total);
  const std::size_t used = split.Count();
  const std::vector<std::size_t>& bounds = split.Bounds();
  std::vector<std::exception_ptr> errors(used);
  std::vector<TLineWeight> weights(used - 1, weight);
  const auto countPart = [&](std::size_t k) {
    try {
      CountPart(split.MatcherOf(k), k == 0 ? weight : weights[k - 1], lines, bounds[k],
                bounds[k + 1], count);
    } catch (...) {
      errors[k] = std::current_exception();
      count.stop = true;
    }
  };
  std::vector<std::size_t> leftOver;
  TPassThreads started{&count.stop, {}};
  for (std::size_t k = 1; k < used; ++k) {
    if (!started.Start([&countPart, k] { countPart(k); })) leftOver.push_back(k);
  }
  countPart(0);
  for (const std::size_t k : leftOver) countPart(k);
  started.Join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  return !count.stop.load();
}

}  // namespace vellumtrim
