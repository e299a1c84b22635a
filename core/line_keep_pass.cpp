/*
 * Filters a list in one walk from its first line to its last: a TKeepPass keeps or drops the line
 * at Next(), and its destructor gives the list the result, also when an exception ends the walk.
 * For a matcher, KeepLinesInOrder chooses between searching a loaded text, asking line by line and
 * searching runs of records. TLoadedLines and TRecordRun offer KeepLinesByMatcher the same calls
 * for the two kinds of search. Long copies go to KeepLinesOnThreads instead.
 */
#include "core/line_keep_pass.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "core/line_matcher.h"
#include "core/line_view_search.h"
#include "core/matching_lines.h"
#include "core/work_progress.h"

namespace vellumtrim {

void TLineList::KeepLines(const std::function<bool(int32_t, std::string_view)>& keep) {
  TKeepPass pass(*this);
  while (pass.Next() < pass.Count()) {
    const std::size_t next = pass.Next();
    // Told before the line is decided: a cancel thrown here leaves this line and those after it in
    // the list.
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
  // Starts at the first undecided line, so it may be asked only while Done() is false.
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
  // Declared before m_end, whose initializer reads it.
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
  // Also sets m_first, which Rest and LineAt start from, so it must be asked before them. The
  // lines skipped on the way stay undecided until Decide or DecideRest reaches them.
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

// Decides the lines from Next() up to last, not included; KeepLinesOnThreads passes the end of one
// part, other callers the whole count.
void TLineList::KeepLinesInOrder(TKeepPass& pass, const TLineMatcher& matcher, bool inverted,
                                 std::size_t last) {
  const TLineView& lines = pass.Lines();
  const std::size_t count = pass.Count();
  const TLineSearch search = LineSearchFor(lines, matcher.SearchesBlocks());
  if (search == TLineSearch::LoadedText) {
    while (pass.Next() < last) {
      ReportWorkProgress(pass.Next(), count);
      // A new run for at most kUnitsPerReport lines, so that progress is told, and a cancel heard,
      // between runs.
      TLoadedLines run(pass, std::min(last, pass.Next() + kUnitsPerReport));
      KeepLinesByMatcher(matcher, inverted, run);
    }
    return;
  }
  if (search == TLineSearch::LineByLine) {
    while (pass.Next() < last) {
      const std::size_t next = pass.Next();
      if (next % kUnitsPerReport == 0) ReportWorkProgress(next, count);
      pass.Decide(matcher.Matches(lines.LineAt(next)) != inverted);
    }
    return;
  }
  while (pass.Next() < last) {
    ReportWorkProgress(pass.Next(), count);
    // The run may end before the limit asked for, at bounds.last; the next turn goes on from
    // wherever the pass then stands.
    const TRecordRunBounds bounds =
        RecordRunFrom(lines, pass.Next(), std::min(last, pass.Next() + kUnitsPerReport));
    TRecordRun run(pass, bounds.last, bounds.end);
    KeepLinesByMatcher(matcher, inverted, run);
  }
}

void TLineList::KeepLinesMatching(const TLineMatcher& matcher, bool inverted) {
  TKeepPass pass(*this);
  const TLineView& lines = pass.Lines();
  const std::size_t count = pass.Count();
  if (count == 0) return;
  RankBytesOfLines(matcher, lines, count);
  // A copy writes its kept lines into a fresh table, which threads can share out.
  if (count >= kLinesForThreads && pass.WritesAFreshTable()) {
    KeepLinesOnThreads(pass, matcher, inverted);
  } else {
    // Closing up in place stays on one thread: where a kept line goes depends on how many were
    // kept before it.
    KeepLinesInOrder(pass, matcher, inverted, count);
  }
}

}  // namespace vellumtrim
