#include "core/line_keep_pass.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/line_matcher.h"
#include "core/matching_lines.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

// Where the text of the line at index of lines held by their starts ends.
const char* EndOfLine(const TLineView& lines, std::size_t index) noexcept {
  const std::string_view line = lines.StartedLine(index);
  return line.data() + line.size();
}

// Of the lines first..last - 1 held by their starts, the last that begins at or before at.
std::size_t LineHolding(const TLineView& lines, std::size_t first, std::size_t last,
                        const char* at) noexcept {
  const uint32_t* const after = std::upper_bound(lines.starts + first, lines.starts + last,
                                                 static_cast<uint32_t>(at - lines.text));
  return static_cast<std::size_t>(after - lines.starts) - 1;
}

}  // namespace

void TLineList::KeepLines(const std::function<bool(int32_t, std::string_view)>& keep) {
  TKeepPass pass(*this);
  while (pass.Next() < pass.Count()) {
    const std::size_t next = pass.Next();
    if (next % kUnitsPerReport == 0) ReportWorkProgress(next, pass.Count());
    const TLineRecord record = pass.Line(next);
    if (keep(static_cast<int32_t>(next), {record.data, record.length})) {
      pass.Keep();
    } else {
      pass.Drop();
    }
  }
}

void TLineList::KeepLinesHolding(std::string_view marker) {
  KeepLinesMatching(*MarkerMatcher(std::string(marker)), false);
}

// The lines of a loaded file from first to last, as KeepLinesByMatcher takes them: they lie
// in its text in order, each after the line end of the one before, so the text is searched
// whole and the line of a hit is found among the starts by bisection.
class TLineList::TLoadedLines final {
 public:
  TLoadedLines(TKeepPass& pass, std::size_t last)
      : m_lines(pass.Lines()), m_pass(pass), m_last(last), m_end(EndOfLine(m_lines, last - 1)) {}
  bool Done() const noexcept { return m_pass.Next() >= m_last; }
  std::string_view Rest() const noexcept {
    const char* const from = m_lines.text + m_lines.starts[m_pass.Next()];
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    m_current = LineHolding(m_lines, m_pass.Next(), m_last, at);
    return m_lines.StartedLine(m_current);
  }
  void Decide(bool keepBefore, bool keepLine) noexcept {
    m_pass.DecideUpTo(m_current, keepBefore);
    m_pass.Decide(keepLine);
  }
  void DecideRest(bool keep) noexcept { m_pass.DecideUpTo(m_last, keep); }

 private:
  const TLineView& m_lines;
  TKeepPass& m_pass;
  const std::size_t m_last;
  const char* const m_end;
  std::size_t m_current = 0;
};

// A run of records, first to last, whose lines with text lie in one region in increasing
// order with little between them (a loaded file's line ends, the bytes a cut left behind):
// searched as one text by a matcher that does not care what lies between the lines.
class TLineList::TRecordRun final {
 public:
  TRecordRun(TKeepPass& pass, std::size_t last, const char* end)
      : m_pass(pass), m_last(last), m_end(end) {}
  bool Done() noexcept {
    // Empty lines hold no text to search in: they go with the ones around them.
    m_first = m_pass.Next();
    while (m_first < m_last && m_pass.Line(m_first).length == 0) ++m_first;
    return m_first >= m_last;
  }
  std::string_view Rest() const noexcept {
    const char* const from = m_pass.Line(m_first).data;
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    m_current = m_first;
    for (std::size_t k = m_first + 1; k < m_last; ++k) {
      const TLineRecord r = m_pass.Line(k);
      if (r.length == 0) continue;
      if (r.data > at) break;
      m_current = k;
    }
    const TLineRecord r = m_pass.Line(m_current);
    return {r.data, r.length};
  }
  void Decide(bool keepBefore, bool keepLine) noexcept {
    m_pass.DecideUpTo(m_current, keepBefore);
    m_pass.Decide(keepLine);
  }
  void DecideRest(bool keep) noexcept { m_pass.DecideUpTo(m_last, keep); }

 private:
  TKeepPass& m_pass;
  const std::size_t m_last;
  const char* const m_end;
  std::size_t m_first = 0;
  std::size_t m_current = 0;
};

// The lines of a loaded file from first to last searched on a thread of its own, ahead of the
// pass that decides them: the lines that match, in order.
class TLineList::THitsAhead final {
 public:
  THitsAhead(const TLineView& lines, std::size_t first, std::size_t last,
             const std::atomic<bool>& stop)
      : m_lines(lines),
        m_next(first),
        m_last(last),
        m_end(EndOfLine(m_lines, last - 1)),
        m_stop(stop) {}
  bool Done() const noexcept { return m_next >= m_last || m_stop.load(std::memory_order_relaxed); }
  std::string_view Rest() const noexcept {
    const char* const from = m_lines.text + m_lines.starts[m_next];
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    m_current = LineHolding(m_lines, m_next, m_last, at);
    return m_lines.StartedLine(m_current);
  }
  // Searched for matches, not inverted: keepLine tells that the current line matches.
  void Decide(bool, bool keepLine) {
    if (keepLine) hits.push_back(static_cast<uint32_t>(m_current));
    m_next = m_current + 1;
  }
  void DecideRest(bool) noexcept { m_next = m_last; }

  std::vector<uint32_t> hits;

 private:
  const TLineView& m_lines;
  std::size_t m_next;
  const std::size_t m_last;
  const char* const m_end;
  const std::atomic<bool>& m_stop;
  std::size_t m_current = 0;
};

namespace {

// A list of at least so many lines has its search shared out among threads.
constexpr std::size_t kLinesForThreads = std::size_t{1} << 20;

// The threads that search ahead, stopped and waited for however the pass ends.
struct TSearchThreads {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  ~TSearchThreads() {
    stop = true;
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  }
};

}  // namespace

void TLineList::KeepLoadedLines(TKeepPass& pass, const TLineMatcher& matcher, bool inverted,
                                std::size_t last) {
  while (pass.Next() < last) {
    ReportWorkProgress(pass.Next(), pass.Count());
    TLoadedLines run(pass, std::min(last, pass.Next() + kUnitsPerReport));
    KeepLinesByMatcher(matcher, inverted, run);
  }
}

// The lines are cut into parts, one a thread: the first is decided here while twins of the
// matcher search the others for their matches, which are then decided in order. The pass sees
// what the search of one thread would give it; a part whose search failed is searched here.
void TLineList::KeepLoadedLinesOnThreads(TKeepPass& pass, const TLineMatcher& matcher,
                                         bool inverted) {
  const std::size_t count = pass.Count();
  const std::size_t parts = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
  std::vector<std::unique_ptr<TLineMatcher>> twins;
  for (std::size_t k = 1; k < parts; ++k) {
    std::unique_ptr<TLineMatcher> twin = matcher.Twin();
    if (!twin) break;
    twins.push_back(std::move(twin));
  }
  const std::size_t used = twins.size() + 1;
  std::vector<std::size_t> bounds;
  for (std::size_t k = 0; k <= used; ++k) bounds.push_back(count / used * k);
  bounds.back() = count;
  std::vector<std::unique_ptr<THitsAhead>> ahead(used);
  std::vector<char> searched(used, 0);  // not bool: each thread writes its own
  TSearchThreads search;
  for (std::size_t k = 1; k < used; ++k) {
    ahead[k] = std::make_unique<THitsAhead>(pass.Lines(), bounds[k], bounds[k + 1], search.stop);
    try {
      search.threads.emplace_back([&, k] {
        try {
          KeepLinesByMatcher(*twins[k - 1], false, *ahead[k]);
          searched[k] = 1;
        } catch (...) {
          // Memory for the hits, or the pattern's own limits: searched again here.
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  KeepLoadedLines(pass, matcher, inverted, bounds[1]);
  for (std::size_t k = 1; k < used; ++k) {
    if (k - 1 < search.threads.size()) search.threads[k - 1].join();
    if (!searched[k]) {
      KeepLoadedLines(pass, matcher, inverted, bounds[k + 1]);
      continue;
    }
    std::size_t nextReport = pass.Next();
    for (const uint32_t hit : ahead[k]->hits) {
      if (pass.Next() >= nextReport) {
        ReportWorkProgress(pass.Next(), count);
        nextReport = pass.Next() + kUnitsPerReport;
      }
      pass.DecideUpTo(hit, inverted);
      pass.Decide(!inverted);
    }
    pass.DecideUpTo(bounds[k + 1], inverted);
    ahead[k].reset();  // its hits' memory
  }
}

void TLineList::KeepLinesMatching(const TLineMatcher& matcher, bool inverted) {
  const TLineMatcher::TBlocks blocks = matcher.SearchesBlocks();
  TKeepPass pass(*this);
  const TLineView& lines = pass.Lines();
  const std::size_t count = pass.Count();
  if (lines.starts != nullptr && blocks != TLineMatcher::TBlocks::None) {
    if (count > 0) {
      const std::string_view first = lines.StartedLine(0);
      matcher.RankBytesBy({first.data(), static_cast<std::size_t>(lines.lastEnd - first.data())});
    }
    if (count >= kLinesForThreads) {
      KeepLoadedLinesOnThreads(pass, matcher, inverted);
    } else {
      KeepLoadedLines(pass, matcher, inverted, count);
    }
    return;
  }
  if (blocks != TLineMatcher::TBlocks::AnyBytesBetween) {
    while (pass.Next() < count) {
      const std::size_t next = pass.Next();
      if (next % kUnitsPerReport == 0) ReportWorkProgress(next, count);
      const TLineRecord record = pass.Line(next);
      pass.Decide(matcher.Matches({record.data, record.length}) != inverted);
    }
    return;
  }
  constexpr std::size_t kMaxGap = 64;
  bool ranked = false;
  while (pass.Next() < count) {
    const std::size_t first = pass.Next();
    ReportWorkProgress(first, count);
    // The run: lines first..last - 1, at most a report's worth.
    const std::size_t limit = std::min(count, first + kUnitsPerReport);
    const char* runBegin = nullptr;
    const char* runEnd = nullptr;
    uint32_t anchor = TTextStore::kNoAnchor;
    std::size_t last = first;
    for (; last < limit; ++last) {
      const TLineRecord& r = pass.Line(last);
      if (r.length == 0) continue;
      if (runBegin == nullptr) {
        runBegin = r.data;
        anchor = r.anchor;
      } else if (r.anchor != anchor || r.data < runEnd ||
                 static_cast<std::size_t>(r.data - runEnd) > kMaxGap) {
        break;
      }
      runEnd = r.data + r.length;
    }
    if (!ranked && runBegin != nullptr) {
      matcher.RankBytesBy({runBegin, static_cast<std::size_t>(runEnd - runBegin)});
      ranked = true;
    }
    TRecordRun run(pass, last, runEnd);
    KeepLinesByMatcher(matcher, inverted, run);
  }
}

}  // namespace vellumtrim
