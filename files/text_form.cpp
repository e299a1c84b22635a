/*
 * Gives each line break its bytes and its name, finds a break by name, and picks the commonest
 * from the counts.
 */
#include "files/text_form.h"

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

namespace {

constexpr TLineBreak kNamedBreaks[] = {TLineBreak::CrLf, TLineBreak::Lf, TLineBreak::Cr};

}  // namespace

std::string_view LineBreakName(TLineBreak lineBreak) noexcept {
  switch (lineBreak) {
    case TLineBreak::Lf:
      return "lf";
    case TLineBreak::Cr:
      return "cr";
    case TLineBreak::CrLf:
      break;
  }
  return "crlf";
}

std::optional<TLineBreak> LineBreakNamed(std::string_view name) noexcept {
  for (const TLineBreak lineBreak : kNamedBreaks) {
    // The match is exact: "LF" or an empty name finds nothing.
    if (LineBreakName(lineBreak) == name) return lineBreak;
  }
  return std::nullopt;
}

TLineBreak TLineBreakCounts::Most() const noexcept {
  // With crLf 3, lf 5 and cr 5 this test fails, and the next line gives Lf, as 5 >= 5.
  if (crLf >= lf && crLf >= cr) return TLineBreak::CrLf;
  return lf >= cr ? TLineBreak::Lf : TLineBreak::Cr;
}

}  // namespace vellumtrim
