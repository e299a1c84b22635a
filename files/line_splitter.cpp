#include "files/line_splitter.h"

#include <cstring>

#include "core/matching_lines.h"
#include "files/line_breaks.h"

namespace vellumtrim {
namespace {

std::string_view Between(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Where the line holding `at` starts: just after the last line end before it, or at `floor`,
// where a line starts.
const char* LineStart(const char* floor, const char* at) {
  while (at > floor && !IsLineEnd(at[-1])) --at;
  return at;
}

// Past the line end at lineEnd, which is not the block's last byte.
const char* PastLineEnd(const char* lineEnd) {
  return lineEnd + (lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1);
}

}  // namespace

bool TLineSplitter::Take(std::string_view block, bool holdsNoZero) {
  if (m_ended || block.empty()) return !m_ended;
  const char* p = block.data();
  const char* const end = p + block.size();
  m_block = p;
  m_blockOffset = m_taken;
  m_taken += block.size();
  if (m_skipLf) {
    m_skipLf = false;
    if (*p == '\n') ++p;
  }
  if (!m_open.Empty()) {
    const char* const lineEnd = FindLineBreak(p, end);
    m_open.Append(Between(p, lineEnd));
    if (lineEnd == end) return true;  // the line goes on in the next block
    m_chain.Push(m_open.View());
    m_open.Clear();
    if (*lineEnd == '\0') {
      m_ended = true;
      return false;
    }
    p = AfterLineEnd(lineEnd, end);
  }
  if (const TLineChain::TLeadingFilter filter = m_chain.LeadingFilter(); filter.matcher) {
    m_ended = !TakeLinesByFilter(p, end, filter, holdsNoZero);
  } else if (m_chain.PassesLinesUnchanged()) {
    m_ended = !TakeUnchangedLines(p, end);
  } else {
    m_ended = !TakeLines(p, end);
  }
  return !m_ended;
}

void TLineSplitter::Finish() {
  if (!m_open.Empty()) {
    m_chain.Push(m_open.View());
    m_open.Clear();
  }
  m_chain.Finish();
}

const char* TLineSplitter::AfterLineEnd(const char* lineEnd, const char* end) noexcept {
  const char* p = lineEnd + 1;
  if (*lineEnd == '\r') {
    if (p == end) {
      m_skipLf = true;
    } else if (*p == '\n') {
      ++p;
    }
  }
  return p;
}

// p is where a line starts. False once a 0 byte has ended the text.
bool TLineSplitter::TakeLines(const char* p, const char* end) {
  while (p < end) {
    const char* const lineEnd = FindLineBreak(p, end);
    if (lineEnd == end) {
      m_open.Start(Between(p, end), TextOffset(p));
      return true;
    }
    if (*lineEnd == '\0') {
      // What stands before the 0 byte on its line is a last line.
      if (lineEnd > p) m_chain.Push(Between(p, lineEnd));
      return false;
    }
    m_chain.Push(Between(p, lineEnd));
    p = AfterLineEnd(lineEnd, end);
  }
  return true;
}

// The whole lines of a block, as KeepLinesByMatcher takes them: from first, where a line
// starts, to the last line, which ends at last (its line end, or the 0 byte that ends the
// text). Those that stay go on into the chain past its leading filter.
class TLineSplitter::TBlockLines final {
 public:
  TBlockLines(TLineSplitter& splitter, const char* first, const char* last)
      : m_splitter(splitter), m_next(first), m_last(last) {}
  bool Done() const noexcept { return m_done; }
  std::string_view Rest() const noexcept { return Between(m_next, m_last); }
  std::string_view LineAt(const char* at) noexcept {
    // A hit on the LF of a CR LF lies after the line that CR LF ends.
    if (at > m_next && *at == '\n' && at[-1] == '\r') --at;
    m_begin = LineStart(m_next, at);
    m_end = FindLineBreak(at, m_last);
    return Between(m_begin, m_end);
  }
  void Decide(bool keepBefore, bool keepLine) {
    if (keepBefore) m_splitter.PushWholeLines(m_next, m_begin);
    if (keepLine) m_splitter.m_chain.PushPastLeading(Between(m_begin, m_end));
    if (m_end == m_last) {
      m_done = true;
    } else {
      m_next = PastLineEnd(m_end);
    }
  }
  void DecideRest(bool keep) {
    if (m_done || !keep) return;
    const char* const lastStart = LineStart(m_next, m_last);
    m_splitter.PushWholeLines(m_next, lastStart);
    m_splitter.m_chain.PushPastLeading(Between(lastStart, m_last));
  }

 private:
  TLineSplitter& m_splitter;
  const char* m_next;
  const char* const m_last;
  const char* m_begin = nullptr;
  const char* m_end = nullptr;
  bool m_done = false;
};

// As TakeLines, for a chain whose first stage keeps the lines by a matcher that searches
// blocks: search it through the block's whole lines, as grep does, and cut out only the
// lines around its hits (or, inverted, take apart only the lines between them).
bool TLineSplitter::TakeLinesByFilter(const char* p, const char* end,
                                      const TLineChain::TLeadingFilter& filter, bool holdsNoZero) {
  const void* const zero =
      holdsNoZero || p == end ? nullptr : std::memchr(p, 0, static_cast<std::size_t>(end - p));
  const char* const textEnd = zero != nullptr ? static_cast<const char*>(zero) : end;
  const char* const tailStart = LineStart(p, textEnd);
  // Where the block's whole lines end: at the 0 byte, when text stands before it on its line,
  // else at the line end before the tail that goes on in the next block.
  const char* last = nullptr;
  if (zero != nullptr && tailStart < textEnd) {
    last = textEnd;
  } else if (tailStart > p) {
    last = tailStart - 1;
    if (*last == '\n' && last > p && last[-1] == '\r') --last;
  }
  if (!m_rankedBytes) {
    filter.matcher->RankBytesBy(Between(p, textEnd));
    m_rankedBytes = true;
  }
  if (last != nullptr) {
    TBlockLines lines(*this, p, last);
    KeepLinesByMatcher(*filter.matcher, filter.inverted, lines);
  }
  if (zero != nullptr) return false;
  if (tailStart < end) m_open.Start(Between(tailStart, end), TextOffset(tailStart));
  // A CR that ends the block's last whole line may have its LF at the start of the next.
  if (last != nullptr && last + 1 == end && *last == '\r') m_skipLf = true;
  return true;
}

// The whole lines from p to lineStart, where the next one starts, go on past the leading
// filter: runs of them that end in CR LF at once when nothing follows the filter.
void TLineSplitter::PushWholeLines(const char* p, const char* lineStart) {
  const bool unchanged = m_chain.PassesLinesUnchangedPastLeading();
  while (p < lineStart) {
    if (unchanged) {
      const char* const odd = FindOddLineBreak(p, lineStart);
      const char* const oddStart = LineStart(p, odd);
      if (oddStart > p) m_chain.PushCrLfLines(Between(p, oddStart));
      if (odd == lineStart) return;
      m_chain.PushPastLeading(Between(oddStart, odd));
      p = PastLineEnd(odd);
      continue;
    }
    const char* const lineEnd = FindLineBreak(p, lineStart);
    m_chain.PushPastLeading(Between(p, lineEnd));
    p = PastLineEnd(lineEnd);
  }
}

// As TakeLines, for a chain that passes every line on as it is: what already ends in CR LF
// goes on as it stands, and only the lines that end otherwise are taken one by one.
bool TLineSplitter::TakeUnchangedLines(const char* p, const char* end) {
  while (p < end) {
    const char* const odd = FindOddLineBreak(p, end);
    const char* const lineStart = LineStart(p, odd);
    if (lineStart > p) m_chain.PushCrLfLines(Between(p, lineStart));
    if (odd == end) {
      if (lineStart < end) m_open.Start(Between(lineStart, end), TextOffset(lineStart));
      return true;
    }
    if (*odd == '\0') {
      if (odd > lineStart) m_chain.Push(Between(lineStart, odd));
      return false;
    }
    m_chain.Push(Between(lineStart, odd));
    p = AfterLineEnd(odd, end);
  }
  return true;
}

}  // namespace vellumtrim
