/*
 * Turns a text or a pattern, with its case options, into a stage that keeps or drops lines.
 * TextMatcher picks the searcher for a text by case and unit, while patterns go to PCRE2 with the
 * options from PatternOptionsOf. Both paths end in FilterStage, which takes the inversion.
 */
#include "core/filter_stages.h"

#include <string>

#include "core/caseless_text_matcher.h"

namespace vellumtrim {
namespace {

// The ASCII letters' fold, for single-byte text of no known encoding.
TByteFold AsciiFold() {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) {
    // 'Q' is 81 and gives 81 - 65 + 97 = 113, 'q'; byte 200 stays 200.
    fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  return fold;
}

const TByteFold& FoldOf(const TCaseOptions& options) {
  // Static because PatternOptionsOf passes on this table's address, which must outlive the call.
  static const TByteFold ascii = AsciiFold();
  return options.byteFold != nullptr ? *options.byteFold : ascii;
}

}  // namespace

std::shared_ptr<const TLineMatcher> TextMatcher(std::string_view text,
                                                const TCaseOptions& options) {
  if (text.empty()) return nullptr;
  if (!options.ignoreCase) return MarkerMatcher(std::string(text));
  if (options.unit == TCharacterUnit::Byte) {
    return FoldedMarkerMatcher(std::string(text), FoldOf(options));
  }
  // UTF-8 letters fold by Unicode's simple case folding, which PCRE2 carries.
  if (options.letterCases) return CaselessUtf8Matcher(text, *options.letterCases);
  TPatternOptions pattern;
  pattern.unit = TCharacterUnit::Utf8;
  pattern.ignoreCase = true;
  // Metacharacters lose their meaning, so "a.b" finds only a real dot.
  pattern.literal = true;
  return PatternMatcher(text, pattern);
}

TLineStage ContainingStage(std::string_view text, const TCaseOptions& options, bool inverted) {
  return FilterStage(TextMatcher(text, options), inverted);
}

TPatternOptions PatternOptionsOf(const TCaseOptions& options) {
  TPatternOptions compile;
  compile.unit = options.unit;
  compile.ignoreCase = options.ignoreCase;
  compile.byteFold = &FoldOf(options);
  return compile;
}

TLineStage MatchingStage(std::string_view pattern, const TCaseOptions& options, bool inverted) {
  // An empty expression would match every line, so it never reaches PCRE2.
  if (pattern.empty()) return {};
  return FilterStage(PatternMatcher(pattern, PatternOptionsOf(options)), inverted);
}

}  // namespace vellumtrim
