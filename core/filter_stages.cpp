#include "core/filter_stages.h"

#include <string>

#include "core/pattern_matcher.h"

namespace vellumtrim {
namespace {

// The ASCII letters' fold, for single-byte text of no known encoding.
TByteFold AsciiFold() {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) {
    fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  return fold;
}

const TByteFold& FoldOf(const TCaseOptions& options) {
  static const TByteFold ascii = AsciiFold();
  return options.byteFold != nullptr ? *options.byteFold : ascii;
}

}  // namespace

TLineStage ContainingStage(std::string_view text, const TCaseOptions& options, bool inverted) {
  if (text.empty()) return {};
  if (!options.ignoreCase) return FilterStage(MarkerMatcher(std::string(text)), inverted);
  if (options.unit == TCharacterUnit::Byte) {
    return FilterStage(FoldedMarkerMatcher(std::string(text), FoldOf(options)), inverted);
  }
  // UTF-8 letters fold by Unicode's simple case folding, which PCRE2 carries.
  TPatternOptions pattern;
  pattern.unit = TCharacterUnit::Utf8;
  pattern.ignoreCase = true;
  pattern.literal = true;
  return FilterStage(PatternMatcher(text, pattern), inverted);
}

TLineStage MatchingStage(std::string_view pattern, const TCaseOptions& options, bool inverted) {
  if (pattern.empty()) return {};
  TPatternOptions compile;
  compile.unit = options.unit;
  compile.ignoreCase = options.ignoreCase;
  compile.byteFold = &FoldOf(options);
  return FilterStage(PatternMatcher(pattern, compile), inverted);
}

}  // namespace vellumtrim
