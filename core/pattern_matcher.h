#pragma once

#include <memory>
#include <string_view>

#include "core/errors.h"
#include "core/line_matcher.h"
#include "core/line_rewrites.h"

namespace vellumtrim {

// A regular expression (or a text in any case) that does not compile, or a search that
// PCRE2 gave up on. The message is the program's own text with PCRE2's reason.
class EPatternError : public Exception {
 public:
  explicit EPatternError(const std::string& message) : Exception(message, TMessageEncoding::Utf8) {}
};

struct TPatternOptions {
  // UTF-8 text: characters are code points, and case Unicode's.
  TCharacterUnit unit = TCharacterUnit::Byte;
  bool ignoreCase = false;  // for single-byte text by byteFold, which must then be given
  const TByteFold* byteFold = nullptr;
  bool literal = false;  // the pattern is a plain text
};

// A PCRE2 regular expression, compiled with its JIT: "^" and "$" stand at the ends of a line,
// and CR and LF are line ends wherever they stand, also inside a line given to Matches, so that
// a line is judged alike on its own and in a block; in UTF mode (invalid sequences never match a
// character) for UTF-8 text, on bytes otherwise. Throws EPatternError, naming the character where
// the pattern goes wrong and PCRE2's reason.
std::unique_ptr<TLineMatcher> PatternMatcher(std::string_view pattern,
                                             const TPatternOptions& options);

}  // namespace vellumtrim
