#pragma once

#include <string_view>

#include "core/line_matcher.h"
#include "core/line_rewrites.h"
#include "core/line_stage.h"

namespace vellumtrim {

// How the filters take letter case.
struct TCaseOptions {
  TCharacterUnit unit = TCharacterUnit::Byte;
  bool ignoreCase = false;
  // For single-byte text in any case: the encoding's fold (text/ makes it). Without one, only
  // ASCII letters fold.
  const TByteFold* byteFold = nullptr;
};

// Keeps (or, inverted, deletes) the lines that contain text: byte for byte, or in any case.
// An empty text changes nothing.
TLineStage ContainingStage(std::string_view text, const TCaseOptions& options, bool inverted);

// Keeps (or, inverted, deletes) the lines that match a regular expression
// (pattern_matcher.h). An empty pattern changes nothing, as an empty text does. Throws
// EPatternError for a pattern that does not compile, when the stage is made: before any line
// changes.
TLineStage MatchingStage(std::string_view pattern, const TCaseOptions& options, bool inverted);

}  // namespace vellumtrim
