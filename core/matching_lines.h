#pragma once

#include <string_view>

#include "core/line_matcher.h"

namespace vellumtrim {

// The one loop of every fast filter: search the whole block of lines for the matcher's
// leftmost hit, find the line it lies in, decide that line and every line before it at
// once (those hold no match, or the hit would be theirs), and go on after it. The lines
// between two hits are never looked at one by one, so a rare match costs little more than
// the search itself.
//
// `lines` is the caller's view of its lines (a list's starts or records, a stream's block),
// whose matcher's SearchesBlocks() allows the block:
//   bool Done()                        every line is decided;
//   std::string_view Rest()            the block from where the first undecided line begins;
//   std::string_view LineAt(const char* at)
//                                      the last undecided line that begins at or before at
//                                      (at lies in Rest()), kept as the current line;
//   void Decide(bool keepBefore, bool keepLine)
//                                      the undecided lines before the current one stay
//                                      (or go) as one, and the current one stays (or goes);
//   void DecideRest(bool keep)         every undecided line stays, or goes.
// The lines that match stay, or with `inverted` the lines that do not.
template <typename TLines>
void KeepLinesByMatcher(const TLineMatcher& matcher, bool inverted, TLines& lines) {
  while (!lines.Done()) {
    const std::string_view rest = lines.Rest();
    const TLineMatcher::THit hit = matcher.Find(rest);
    if (hit.at == std::string_view::npos) break;
    const char* const at = rest.data() + hit.at;
    const std::string_view line = lines.LineAt(at);
    // A hit that runs past its line's end, or lies after it, may hide a match of the line
    // alone (a shorter one, for a pattern); the line is then asked by itself.
    const bool matched = at + hit.length <= line.data() + line.size() || matcher.Matches(line);
    lines.Decide(inverted, matched != inverted);
  }
  lines.DecideRest(inverted);
}

}  // namespace vellumtrim
