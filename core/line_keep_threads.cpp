// TLineList::KeepLinesOnThreads: a filter over a long copy, its search and the writing of the
// lines it keeps shared out among threads.
#include <algorithm>
#include <atomic>
#include <new>
#include <span>
#include <vector>

#include "core/line_keep_pass.h"
#include "core/line_matcher.h"
#include "core/pass_threads.h"
#include "core/work_progress.h"

namespace vellumtrim {
namespace {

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

// The lines are cut into parts, one a thread, and twins of the matcher search them all at once
// for their matches. Then each thread writes the records of the lines its part keeps where the
// parts before it end, this one the first part's with reports; a cancel there leaves the
// lines after those it wrote. The pass sees what the search of one thread would give it; when
// a part's search fails, or the memory for counting users, the parts are decided here in
// order, and one not searched is searched here.
void TLineList::KeepLinesOnThreads(TKeepPass& pass, const TLineMatcher& matcher, bool inverted) {
  const std::size_t count = pass.Count();
  const std::size_t parts = PassThreads();
  const TMatcherParts split(matcher, parts, count);
  const std::size_t used = split.Count();
  const std::vector<std::size_t>& bounds = split.Bounds();
  const TLineView& lines = pass.Lines();
  std::vector<std::vector<uint32_t>> hits(used);
  std::vector<char> searched(used, 0);  // not bool: each thread writes its own
  std::atomic<bool> stop{false};
  // All parts go at about the same pace, so the share done is the first part's: the search is
  // told as the first half of the work, the writing as the second.
  const auto reportShare = [&](std::size_t line, std::size_t half) {
    ReportWorkProgress(std::min(count, half * count / 2 + line * used / 2), count);
  };
  const auto searchPart = [&](std::size_t k, auto report) {
    try {
      FindHits(split.MatcherOf(k), lines, bounds[k], bounds[k + 1], stop, hits[k], report);
      searched[k] = 1;
    } catch (const TWorkCancelled&) {
      throw;
    } catch (...) {
      // Memory for the hits, or the pattern's own limits: decided here.
    }
  };
  TPassThreads search{&stop, {}};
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

}  // namespace vellumtrim
