#include "files/text_form.h"

#include <cstring>

#include "files/line_breaks.h"

namespace vellumtrim {

std::string_view LineBreakBytes(TLineBreak lineBreak) noexcept {
  switch (lineBreak) {
    case TLineBreak::Lf:
      return "\n";
    case TLineBreak::Cr:
      return "\r";
    case TLineBreak::CrLf:
      break;
  }
  return "\r\n";
}

TLineBreak TLineBreakCounts::Most() const noexcept {
  if (crLf >= lf && crLf >= cr) return TLineBreak::CrLf;
  return lf >= cr ? TLineBreak::Lf : TLineBreak::Cr;
}

TLineBreakCounts CountLineBreaks(std::string_view text) noexcept {
  TLineBreakCounts counts;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* lineEnd = FindLineBreak(p, end);
    if (lineEnd == end || *lineEnd == '\0') break;
    counts.Count(lineEnd, end);
    p = lineEnd;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return counts;
}

}  // namespace vellumtrim
