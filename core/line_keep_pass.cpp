#include "core/line_keep_pass.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <span>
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

// Of the records first..last - 1, first one with text, the last with text that begins at or
// before at.
std::size_t RecordHolding(const TLineView& lines, std::size_t first, std::size_t last,
                          const char* at) noexcept {
  std::size_t holding = first;
  for (std::size_t k = first + 1; k < last; ++k) {
    const TLineRecord& r = lines.records[k];
    if (r.length == 0) continue;
    if (r.data > at) break;
    holding = k;
  }
  return holding;
}

// A run of records from first, at most up to limit: lines first..last - 1 whose lines with
// text lie in one region in increasing order with little between them (a loaded file's line
// ends, the bytes a cut left behind), searched as one text [begin, end) by a matcher that
// does not care what lies between the lines. Empty lines hold no text to search in: they go
// with the ones around them.
struct TRecordRunBounds {
  std::size_t last;
  const char* begin = nullptr;  // nullptr: the lines are empty
  const char* end = nullptr;
};

TRecordRunBounds RecordRunFrom(const TLineView& lines, std::size_t first,
                               std::size_t limit) noexcept {
  constexpr std::size_t kMaxGap = 64;
  TRecordRunBounds run{first};
  uint32_t anchor = TTextStore::kNoAnchor;
  for (; run.last < limit; ++run.last) {
    const TLineRecord& r = lines.records[run.last];
    if (r.length == 0) continue;
    if (run.begin == nullptr) {
      run.begin = r.data;
      anchor = r.anchor;
    } else if (r.anchor != anchor || r.data < run.end ||
               static_cast<std::size_t>(r.data - run.end) > kMaxGap) {
      break;
    }
    run.end = r.data + r.length;
  }
  return run;
}

// The first record with text from first on, before last; last when there is none.
std::size_t FirstWithText(const TLineView& lines, std::size_t first, std::size_t last) noexcept {
  while (first < last && lines.records[first].length == 0) ++first;
  return first;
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

// A run of records (RecordRunFrom) as KeepLinesByMatcher takes them, decided by the pass.
class TLineList::TRecordRun final {
 public:
  TRecordRun(TKeepPass& pass, std::size_t last, const char* end)
      : m_lines(pass.Lines()), m_pass(pass), m_last(last), m_end(end) {}
  bool Done() noexcept {
    m_first = FirstWithText(m_lines, m_pass.Next(), m_last);
    return m_first >= m_last;
  }
  std::string_view Rest() const noexcept {
    const char* const from = m_lines.records[m_first].data;
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    m_current = RecordHolding(m_lines, m_first, m_last, at);
    return m_lines.LineAt(m_current);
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
  std::size_t m_first = 0;
  std::size_t m_current = 0;
};

namespace {

// A list of at least so many lines has its search shared out among threads.
constexpr std::size_t kLinesForThreads = std::size_t{1} << 20;

// Lines from first to last searched for the ones that match, on a thread of their own and
// ahead of the pass that decides them: as KeepLinesByMatcher takes them, not inverted, their
// hits in order. Held by their starts (one text), or as a run of records (RecordRunFrom).
class THitsAhead final {
 public:
  THitsAhead(const TLineView& lines, std::size_t first, std::size_t last, const char* end,
             const std::atomic<bool>& stop, std::vector<uint32_t>& hits)
      : m_lines(lines), m_next(first), m_last(last), m_end(end), m_stop(stop), m_hits(hits) {}
  bool Done() noexcept {
    if (m_lines.starts == nullptr) m_next = FirstWithText(m_lines, m_next, m_last);
    return m_next >= m_last || m_stop.load(std::memory_order_relaxed);
  }
  std::string_view Rest() const noexcept {
    const char* const from = m_lines.starts != nullptr ? m_lines.text + m_lines.starts[m_next]
                                                       : m_lines.records[m_next].data;
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    m_current = m_lines.starts != nullptr ? LineHolding(m_lines, m_next, m_last, at)
                                          : RecordHolding(m_lines, m_next, m_last, at);
    return m_lines.LineAt(m_current);
  }
  // keepLine tells that the current line matches.
  void Decide(bool, bool keepLine) {
    if (keepLine) m_hits.push_back(static_cast<uint32_t>(m_current));
    m_next = m_current + 1;
  }
  void DecideRest(bool) noexcept { m_next = m_last; }

 private:
  const TLineView& m_lines;
  std::size_t m_next;
  const std::size_t m_last;
  const char* const m_end;
  const std::atomic<bool>& m_stop;
  std::vector<uint32_t>& m_hits;
  std::size_t m_current = 0;
};

// Into hits, in order, the lines from first to last that match, as the pass would search
// them (KeepLinesInOrder), a report's worth of lines at a time: report(line) is told where each
// begins, and may throw. Stops early when stop is set.
template <typename TReport>
void FindHits(const TLineMatcher& matcher, const TLineView& lines, std::size_t first,
              std::size_t last, const std::atomic<bool>& stop, std::vector<uint32_t>& hits,
              TReport report) {
  const TLineMatcher::TBlocks blocks = matcher.SearchesBlocks();
  const bool perLine =
      blocks == TLineMatcher::TBlocks::None ||
      (lines.starts == nullptr && blocks == TLineMatcher::TBlocks::LineEndsBetween);
  for (std::size_t next = first; next < last && !stop.load(std::memory_order_relaxed);) {
    report(next);
    const std::size_t limit = std::min(last, next + kUnitsPerReport);
    if (perLine) {
      for (; next < limit; ++next) {
        if (matcher.Matches(lines.LineAt(next))) hits.push_back(static_cast<uint32_t>(next));
      }
      continue;
    }
    const char* end = nullptr;
    std::size_t runLast = limit;
    if (lines.starts != nullptr) {
      end = EndOfLine(lines, limit - 1);
    } else {
      const TRecordRunBounds run = RecordRunFrom(lines, next, limit);
      runLast = run.last;
      end = run.end;
    }
    THitsAhead ahead(lines, next, runLast, end, stop, hits);
    KeepLinesByMatcher(matcher, false, ahead);
    next = runLast;
  }
}

// Threads of a pass, stopped and waited for however it ends.
struct TPassThreads {
  std::atomic<bool> stop{false};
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
  }
  ~TPassThreads() {
    stop = true;
    Join();
  }
};

// Writes from out on the records of the lines from first up to last that a search keeps: its
// hits among them, or with inverted the others; returns how many. Each line's users are tallied
// by slab (tally has an element for each slab of the store) rather than given to the store,
// which is only read here: several threads write parts of one table at once.
std::size_t WriteKept(const TLineView& lines, const TTextStore& store, std::size_t first,
                      std::size_t last, std::span<const uint32_t> hits, bool inverted,
                      TLineRecord* out, uint32_t* tally) noexcept {
  TLineRecord* const begin = out;
  const auto write = [&](std::size_t index) {
    const TLineRecord record = lines.RecordAt(index);
    *out++ = record;
    if (record.length == 0 || record.anchor == TTextStore::kNoAnchor) return;
    const auto [firstSlab, lastSlab] = store.SlabsOf(record.data, record.length, record.anchor);
    for (uint32_t slab = firstSlab; slab <= lastSlab; ++slab) ++tally[slab];
  };
  if (!inverted) {
    for (const uint32_t hit : hits) write(hit);
  } else {
    std::size_t next = first;
    for (const uint32_t hit : hits) {
      for (; next < hit; ++next) write(next);
      next = hit + 1;
    }
    for (; next < last; ++next) write(next);
  }
  return static_cast<std::size_t>(out - begin);
}

// Where the line, of the part from first on whose search gave hits, stands among the lines of
// the part that stay; -1 when it goes.
int64_t KeptAs(std::size_t line, std::size_t first, const std::vector<uint32_t>& hits,
               bool inverted) noexcept {
  const auto below = static_cast<std::size_t>(
      std::lower_bound(hits.begin(), hits.end(), static_cast<uint32_t>(line)) - hits.begin());
  const bool hit = below < hits.size() && hits[below] == line;
  if (hit == inverted) return -1;
  return static_cast<int64_t>(inverted ? line - first - below : below);
}

}  // namespace

void TLineList::KeepLinesInOrder(TKeepPass& pass, const TLineMatcher& matcher, bool inverted,
                                 std::size_t last) {
  const TLineMatcher::TBlocks blocks = matcher.SearchesBlocks();
  const TLineView& lines = pass.Lines();
  const std::size_t count = pass.Count();
  if (lines.starts != nullptr && blocks != TLineMatcher::TBlocks::None) {
    while (pass.Next() < last) {
      ReportWorkProgress(pass.Next(), count);
      TLoadedLines run(pass, std::min(last, pass.Next() + kUnitsPerReport));
      KeepLinesByMatcher(matcher, inverted, run);
    }
    return;
  }
  if (lines.starts != nullptr || blocks != TLineMatcher::TBlocks::AnyBytesBetween) {
    while (pass.Next() < last) {
      const std::size_t next = pass.Next();
      if (next % kUnitsPerReport == 0) ReportWorkProgress(next, count);
      pass.Decide(matcher.Matches(lines.LineAt(next)) != inverted);
    }
    return;
  }
  while (pass.Next() < last) {
    ReportWorkProgress(pass.Next(), count);
    const TRecordRunBounds bounds =
        RecordRunFrom(lines, pass.Next(), std::min(last, pass.Next() + kUnitsPerReport));
    TRecordRun run(pass, bounds.last, bounds.end);
    KeepLinesByMatcher(matcher, inverted, run);
  }
}

// The lines are cut into parts, one a thread, and twins of the matcher search them all at once
// for their matches. Then each thread writes the records of the lines its part keeps where the
// parts before it end, this one the first part's with reports; a cancel there leaves the
// lines after those it wrote. The pass sees what the search of one thread would give it; when
// a part's search fails, or the memory for counting users, the parts are decided here in
// order, and one not searched is searched here.
void TLineList::KeepLinesOnThreads(TKeepPass& pass, const TLineMatcher& matcher, bool inverted) {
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
  const TLineView& lines = pass.Lines();
  std::vector<std::vector<uint32_t>> hits(used);
  std::vector<char> searched(used, 0);  // not bool: each thread writes its own
  TPassThreads search;
  // All parts go at about the same pace, so the share done is the first part's: the search is
  // told as the first half of the work, the writing as the second.
  const auto reportShare = [&](std::size_t line, std::size_t half) {
    ReportWorkProgress(std::min(count, half * count / 2 + line * used / 2), count);
  };
  const auto searchPart = [&](std::size_t k, auto report) {
    try {
      FindHits(k == 0 ? matcher : *twins[k - 1], lines, bounds[k], bounds[k + 1], search.stop,
               hits[k], report);
      searched[k] = 1;
    } catch (const TWorkCancelled&) {
      throw;
    } catch (...) {
      // Memory for the hits, or the pattern's own limits: decided here.
    }
  };
  for (std::size_t k = 1; k < used && search.Start([&, k] { searchPart(k, [](std::size_t) {}); });
       ++k) {
  }
  searchPart(0, [&](std::size_t line) { reportShare(line, 0); });
  search.Join();
  std::vector<std::vector<uint32_t>> tallies;
  if (std::count(searched.begin(), searched.end(), 1) == static_cast<std::ptrdiff_t>(used)) {
    try {
      tallies.assign(used, std::vector<uint32_t>(pass.Store().SlabCount()));
    } catch (const std::bad_alloc&) {
      tallies.clear();
    }
  }
  if (tallies.empty()) {
    for (std::size_t k = 0; k < used; ++k) {
      if (!searched[k]) {
        KeepLinesInOrder(pass, matcher, inverted, bounds[k + 1]);
        continue;
      }
      std::size_t nextReport = pass.Next();
      for (const uint32_t hit : hits[k]) {
        if (pass.Next() >= nextReport) {
          ReportWorkProgress(pass.Next(), count);
          nextReport = pass.Next() + kUnitsPerReport;
        }
        pass.DecideUpTo(hit, inverted);
        pass.Decide(!inverted);
      }
      pass.DecideUpTo(bounds[k + 1], inverted);
    }
    return;
  }

  std::vector<std::size_t> offsets{0};  // of each part's kept lines, from Out() on
  for (std::size_t k = 0; k < used; ++k) {
    offsets.push_back(offsets.back() +
                      (inverted ? bounds[k + 1] - bounds[k] - hits[k].size() : hits[k].size()));
  }
  TLineRecord* const out = pass.Out();
  const auto writePart = [&](std::size_t k) {
    WriteKept(lines, pass.Store(), bounds[k], bounds[k + 1], hits[k], inverted, out + offsets[k],
              tallies[k].data());
  };
  const auto giveUsers = [&](std::size_t partsWritten) {
    for (std::size_t slab = 0; slab < tallies[0].size(); ++slab) {
      uint32_t users = 0;
      for (std::size_t k = 0; k < partsWritten; ++k) users += tallies[k][slab];
      if (users != 0) pass.Store().AddUsers(static_cast<uint32_t>(slab), users);
    }
  };
  TPassThreads writers;
  std::size_t started = 1;
  while (started < used && writers.Start([&, k = started] { writePart(k); })) ++started;
  // The first part a report's worth of lines at a time.
  std::size_t kept = 0;
  for (std::size_t first = 0; first < bounds[1]; first += kUnitsPerReport) {
    const std::size_t last = std::min(bounds[1], first + kUnitsPerReport);
    try {
      reportShare(first, 1);
    } catch (const TWorkCancelled&) {
      writers.Join();
      giveUsers(1);
      pass.TakeDecided(first, kept,
                       [&](std::size_t line) { return KeptAs(line, 0, hits[0], inverted); });
      throw;
    }
    const auto from = std::lower_bound(hits[0].begin(), hits[0].end(), first);
    const auto to = std::lower_bound(from, hits[0].end(), last);
    kept += WriteKept(lines, pass.Store(), first, last, {from, to}, inverted, out + kept,
                      tallies[0].data());
  }
  writers.Join();
  for (std::size_t k = started; k < used; ++k) writePart(k);
  giveUsers(used);
  pass.TakeDecided(count, offsets.back(), [&](std::size_t line) {
    const auto k = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), line) -
                                            bounds.begin() - 1);
    const int64_t at = KeptAs(line, bounds[k], hits[k], inverted);
    return at < 0 ? at : static_cast<int64_t>(offsets[k]) + at;
  });
}

void TLineList::KeepLinesMatching(const TLineMatcher& matcher, bool inverted) {
  const TLineMatcher::TBlocks blocks = matcher.SearchesBlocks();
  TKeepPass pass(*this);
  const TLineView& lines = pass.Lines();
  const std::size_t count = pass.Count();
  if (count == 0) return;
  // The matcher learns which bytes are rare in this text from a good sample of it.
  if (lines.starts != nullptr && blocks != TLineMatcher::TBlocks::None) {
    const std::string_view first = lines.StartedLine(0);
    matcher.RankBytesBy({first.data(), static_cast<std::size_t>(lines.lastEnd - first.data())});
  } else if (lines.starts == nullptr && blocks == TLineMatcher::TBlocks::AnyBytesBetween) {
    const TRecordRunBounds run = RecordRunFrom(lines, 0, std::min(count, kUnitsPerReport));
    if (run.begin != nullptr) {
      matcher.RankBytesBy({run.begin, static_cast<std::size_t>(run.end - run.begin)});
    }
  }
  // A copy writes its kept lines into a fresh table, which threads can share out.
  if (count >= kLinesForThreads && pass.WritesAFreshTable()) {
    KeepLinesOnThreads(pass, matcher, inverted);
  } else {
    KeepLinesInOrder(pass, matcher, inverted, count);
  }
}

}  // namespace vellumtrim
