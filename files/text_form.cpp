#include "files/text_form.h"

#include <cstring>

#include "core/utf8_characters.h"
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

bool LooksLikeUtf8(std::string_view text, bool more) noexcept {
  if (text.starts_with(kUtf8ByteOrderMark)) return true;
  bool high = false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      high = true;
      break;
    }
  }
  // A sequence cut by the end of the sample is judged by bytes not read: it is only begun, and
  // what it has so far holds nothing against it.
  if (more) text.remove_suffix(Utf8CutSequenceBytes(text));
  return high && IsWellFormedUtf8(text);
}

}  // namespace vellumtrim
