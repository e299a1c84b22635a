#pragma once

#include <memory>
#include <string_view>

#include "core/letter_case.h"
#include "core/line_matcher.h"
#include "core/line_rewrites.h"
#include "core/line_stage.h"
#include "core/pattern_matcher.h"

namespace vellumtrim {

// How the filters take letter case.
struct TCaseOptions {
  TCharacterUnit unit = TCharacterUnit::Byte;
  bool ignoreCase = false;
  // For single-byte text in any case: the encoding's fold (text/ makes it). Without one, only
  // ASCII letters fold.
  const TByteFold* byteFold = nullptr;
  // For UTF-8 text in any case: the encoding's letter cases, from which the forms of a text
  // are found for a quick search. Without them, PCRE2 alone searches.
  const TLetterCases* letterCases = nullptr;
};

// How a pattern of the operations is compiled for them: in their unit, in any case by the fold.
TPatternOptions PatternOptionsOf(const TCaseOptions& options);

// What finds text in a line: byte for byte, or in any case (the single-byte encoding's fold,
// or Unicode's simple case folding for UTF-8). Null for an empty text.
std::shared_ptr<const TLineMatcher> TextMatcher(std::string_view text, const TCaseOptions& options);

// Keeps (or, inverted, deletes) the lines that contain text: byte for byte, or in any case.
// An empty text changes nothing.
TLineStage ContainingStage(std::string_view text, const TCaseOptions& options, bool inverted);

// Keeps (or, inverted, deletes) the lines that match a regular expression
// (pattern_matcher.h). An empty pattern changes nothing, as an empty text does. Throws
// EPatternError for a pattern that does not compile, when the stage is made: before any line
// changes.
TLineStage MatchingStage(std::string_view pattern, const TCaseOptions& options, bool inverted);

}  // namespace vellumtrim
