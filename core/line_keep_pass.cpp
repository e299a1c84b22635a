#include "core/line_keep_pass.h"

#include <algorithm>
#include <string>

#include "core/line_matcher.h"
#include "core/matching_lines.h"
#include "core/work_progress.h"

namespace vellumtrim {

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
      : m_lines(pass.Lines()), m_pass(pass), m_last(last) {
    const std::string_view lastLine = m_lines.StartedLine(last - 1);
    m_end = lastLine.data() + lastLine.size();
  }
  bool Done() const noexcept { return m_pass.Next() >= m_last; }
  std::string_view Rest() const noexcept {
    const char* const from = m_lines.text + m_lines.starts[m_pass.Next()];
    return {from, static_cast<std::size_t>(m_end - from)};
  }
  std::string_view LineAt(const char* at) noexcept {
    const uint32_t* const starts = m_lines.starts;
    const uint32_t* const after = std::upper_bound(starts + m_pass.Next(), starts + m_last,
                                                   static_cast<uint32_t>(at - m_lines.text));
    m_current = static_cast<std::size_t>(after - starts) - 1;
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
  const char* m_end = nullptr;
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
    while (pass.Next() < count) {
      ReportWorkProgress(pass.Next(), count);
      TLoadedLines run(pass, std::min(count, pass.Next() + kUnitsPerReport));
      KeepLinesByMatcher(matcher, inverted, run);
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
