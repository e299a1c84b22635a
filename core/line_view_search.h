#pragma once

// How a filter searches a view's lines, where the line of a hit lies among them, and which
// records it searches as one text: shared by the passes that keep lines in order and on
// several threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/line_matcher.h"
#include "core/line_table.h"
#include "core/work_progress.h"

namespace vellumtrim {

// Where the text of the line at index of lines held by their starts ends.
inline const char* EndOfLine(const TLineView& lines, std::size_t index) noexcept {
  const std::string_view line = lines.StartedLine(index);
  return line.data() + line.size();
}

// Of the lines first..last - 1 held by their starts, the last that begins at or before at.
inline std::size_t LineHolding(const TLineView& lines, std::size_t first, std::size_t last,
                               const char* at) noexcept {
  const uint32_t* const after = std::upper_bound(lines.starts + first, lines.starts + last,
                                                 static_cast<uint32_t>(at - lines.text));
  return static_cast<std::size_t>(after - lines.starts) - 1;
}

// Of the records first..last - 1, of which first has text, the last with text that begins at
// or before at.
inline std::size_t RecordHolding(const TLineView& lines, std::size_t first, std::size_t last,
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

inline TRecordRunBounds RecordRunFrom(const TLineView& lines, std::size_t first,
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
inline std::size_t FirstWithText(const TLineView& lines, std::size_t first,
                                 std::size_t last) noexcept {
  while (first < last && lines.records[first].length == 0) ++first;
  return first;
}

// How a filter searches lines: a loaded file's text whole, for a matcher that searches blocks;
// runs of records (RecordRunFrom), for one that does not care what lies between the lines; or
// else each line by itself.
enum class TLineSearch { LoadedText, RecordRuns, LineByLine };

inline TLineSearch LineSearchFor(const TLineView& lines, TLineMatcher::TBlocks blocks) noexcept {
  if (lines.starts != nullptr) {
    return blocks != TLineMatcher::TBlocks::None ? TLineSearch::LoadedText
                                                 : TLineSearch::LineByLine;
  }
  return blocks == TLineMatcher::TBlocks::AnyBytesBetween ? TLineSearch::RecordRuns
                                                          : TLineSearch::LineByLine;
}

// Lets the matcher learn which bytes are rare in the `count` lines from a good sample of them,
// taken as it will search them.
inline void RankBytesOfLines(const TLineMatcher& matcher, const TLineView& lines,
                             std::size_t count) {
  const TLineSearch search = LineSearchFor(lines, matcher.SearchesBlocks());
  if (search == TLineSearch::LoadedText) {
    const std::string_view first = lines.StartedLine(0);
    matcher.RankBytesBy({first.data(), static_cast<std::size_t>(lines.lastEnd - first.data())});
  } else if (search == TLineSearch::RecordRuns) {
    const TRecordRunBounds run = RecordRunFrom(lines, 0, std::min(count, kUnitsPerReport));
    if (run.begin != nullptr) {
      matcher.RankBytesBy({run.begin, static_cast<std::size_t>(run.end - run.begin)});
    }
  }
}

// Lines from first to last as KeepLinesByMatcher takes them, not inverted, each that matches
// told to onHit(index), in order, before any is decided: for a pass that counts them or finds
// them ahead of its decisions. Held by their starts (one text), or as a run of records
// (RecordRunFrom) that ends at `end`.
template <typename TOnHit>
class TPartSearch final {
 public:
  TPartSearch(const TLineView& lines, std::size_t first, std::size_t last, const char* end,
              const std::atomic<bool>& stop, TOnHit onHit)
      : m_lines(lines), m_next(first), m_last(last), m_end(end), m_stop(stop), m_onHit(onHit) {}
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
  // matches tells that the current line matches.
  void Decide(bool, bool matches) {
    if (matches) m_onHit(m_current);
    m_next = m_current + 1;
  }
  void DecideRest(bool) noexcept { m_next = m_last; }

 private:
  const TLineView& m_lines;
  std::size_t m_next;
  const std::size_t m_last;
  const char* const m_end;
  const std::atomic<bool>& m_stop;
  TOnHit m_onHit;
  std::size_t m_current = 0;
};

}  // namespace vellumtrim
