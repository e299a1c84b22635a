#pragma once

// The parts of a pass over many lines that several threads search at once, the search of a
// part and the threads themselves: shared by the filter that keeps lines on threads, the count
// before it and the split that asks only the lines its matcher finds.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/line_matcher.h"
#include "core/line_view_search.h"
#include "core/matching_lines.h"
#include "core/work_progress.h"

namespace vellumtrim {

// Threads of a pass, waited for however it ends: declared after all they use. Those told by
// a stop flag are stopped first when the pass leaves them without Join.
struct TPassThreads {
  std::atomic<bool>* stop = nullptr;
  std::vector<std::thread> threads;
  // Starts work on a thread of its own; false when no thread can be had.
  bool Start(std::function<void()> work) {
    try {
      threads.emplace_back(std::move(work));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  void Join() {
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
    threads.clear();
  }
  ~TPassThreads() {
    if (stop != nullptr && !threads.empty()) *stop = true;
    Join();
  }
};

// `count` lines cut into as many parts as `parts` and the matcher's twins allow: the first part
// searched with the matcher itself, each later one with a twin of its own (a matcher serves one
// thread at a time); part k runs from Bounds()[k] up to Bounds()[k + 1].
class TMatcherParts final {
 public:
  TMatcherParts(const TLineMatcher& matcher, std::size_t parts, std::size_t count)
      : m_matcher(matcher) {
    for (std::size_t k = 1; k < parts; ++k) {
      std::unique_ptr<TLineMatcher> twin = matcher.Twin();
      if (!twin) break;
      m_twins.push_back(std::move(twin));
    }
    for (std::size_t k = 0; k <= Count(); ++k) m_bounds.push_back(count / Count() * k);
    m_bounds.back() = count;
  }
  std::size_t Count() const noexcept { return m_twins.size() + 1; }
  const TLineMatcher& MatcherOf(std::size_t k) const noexcept {
    return k == 0 ? m_matcher : *m_twins[k - 1];
  }
  const std::vector<std::size_t>& Bounds() const noexcept { return m_bounds; }

 private:
  const TLineMatcher& m_matcher;
  std::vector<std::unique_ptr<TLineMatcher>> m_twins;
  std::vector<std::size_t> m_bounds;
};

// Searches the lines from first to last as the pass would (KeepLinesInOrder), a report's worth
// of lines at a time: starting(line) is told where each stretch begins, and may throw;
// found(line) is told each line that matches, in order; searched(from, to) each stretch once it
// is searched. Stops early when stop is set.
template <typename TStarting, typename TFound, typename TSearched>
void SearchInStretches(const TLineMatcher& matcher, const TLineView& lines, std::size_t first,
                       std::size_t last, const std::atomic<bool>& stop, TStarting starting,
                       TFound found, TSearched searched) {
  const TLineSearch search = LineSearchFor(lines, matcher.SearchesBlocks());
  for (std::size_t next = first; next < last && !stop.load(std::memory_order_relaxed);) {
    starting(next);
    const std::size_t limit = std::min(last, next + kUnitsPerReport);
    std::size_t runLast = limit;
    if (search == TLineSearch::LineByLine) {
      for (std::size_t k = next; k < limit; ++k) {
        if (matcher.Matches(lines.LineAt(k))) found(k);
      }
    } else {
      const char* end = nullptr;
      if (search == TLineSearch::LoadedText) {
        end = EndOfLine(lines, limit - 1);
      } else {
        const TRecordRunBounds run = RecordRunFrom(lines, next, limit);
        runLast = run.last;
        end = run.end;
      }
      TPartSearch part(lines, next, runLast, end, stop, found);
      KeepLinesByMatcher(matcher, false, part);
    }
    searched(next, runLast);
    next = runLast;
  }
}

// Into hits, in order, the lines from first to last that match; report(line) is told where
// each report's worth begins, and may throw. Stops early when stop is set.
template <typename TReport>
void FindHits(const TLineMatcher& matcher, const TLineView& lines, std::size_t first,
              std::size_t last, const std::atomic<bool>& stop, std::vector<uint32_t>& hits,
              TReport report) {
  SearchInStretches(
      matcher, lines, first, last, stop, report,
      [&hits](std::size_t line) { hits.push_back(static_cast<uint32_t>(line)); },
      [](std::size_t, std::size_t) {});
}

}  // namespace vellumtrim
