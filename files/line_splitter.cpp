#include "files/line_splitter.h"

#include <cstring>

#include "core/marker_search.h"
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

}  // namespace

bool TLineSplitter::Take(std::string_view block) {
  if (m_ended || block.empty()) return !m_ended;
  const char* p = block.data();
  const char* const end = p + block.size();
  if (m_skipLf) {
    m_skipLf = false;
    if (*p == '\n') ++p;
  }
  if (!m_open.empty()) {
    const char* const lineEnd = FindLineBreak(p, end);
    m_open.append(p, lineEnd);
    if (lineEnd == end) return true;  // the line goes on in the next block
    m_chain.Push(m_open);
    m_open.clear();
    if (*lineEnd == '\0') {
      m_ended = true;
      return false;
    }
    p = AfterLineEnd(lineEnd, end);
  }
  const std::string_view marker = m_chain.LeadingMarker();
  if (!marker.empty()) {
    m_ended = !TakeLinesWithMarker(p, end, marker);
  } else if (m_chain.PassesLinesUnchanged()) {
    m_ended = !TakeUnchangedLines(p, end);
  } else {
    m_ended = !TakeLines(p, end);
  }
  return !m_ended;
}

void TLineSplitter::Finish() {
  if (!m_open.empty()) {
    m_chain.Push(m_open);
    m_open.clear();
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
      m_open.assign(p, end);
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

// As TakeLines, for a chain whose first stage drops every line without the marker: search
// the marker through the block, as grep does, and cut out only the lines around it. The
// marker holds no line end, so an occurrence lies within one line.
bool TLineSplitter::TakeLinesWithMarker(const char* p, const char* end, std::string_view marker) {
  const void* const zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
  const char* const textEnd = zero != nullptr ? static_cast<const char*>(zero) : end;
  for (;;) {
    const std::size_t found = FindMarker(Between(p, textEnd), marker);
    if (found == std::string_view::npos) break;
    const char* const hit = p + found;
    const char* const lineStart = LineStart(p, hit);
    const char* const lineEnd = FindLineBreak(hit + marker.size(), textEnd);
    if (lineEnd == end) {
      m_open.assign(lineStart, end);
      return true;
    }
    m_chain.PushPastLeading(Between(lineStart, lineEnd));
    if (lineEnd == textEnd) return false;
    p = AfterLineEnd(lineEnd, end);
  }
  if (zero != nullptr) return false;  // nothing more holds the marker before the text ends
  // The block's last line may go on in the next block, and hold the marker there. (When the
  // block ends in a CR whose LF starts the next, that LF ends an empty line there, which
  // holds no marker either.)
  const char* const lastStart = LineStart(p, end);
  if (lastStart < end) m_open.assign(lastStart, end);
  return true;
}

// As TakeLines, for a chain that passes every line on as it is: what already ends in CR LF
// goes on as it stands, and only the lines that end otherwise are taken one by one.
bool TLineSplitter::TakeUnchangedLines(const char* p, const char* end) {
  while (p < end) {
    const char* const odd = FindOddLineBreak(p, end);
    const char* const lineStart = LineStart(p, odd);
    if (lineStart > p) m_chain.PushCrLfLines(Between(p, lineStart));
    if (odd == end) {
      if (lineStart < end) m_open.assign(lineStart, end);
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
