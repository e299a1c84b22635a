#pragma once

#include <string_view>

#include "core/line_rewrites.h"
#include "core/line_stage.h"
#include "core/pattern_matcher.h"

namespace vellumtrim {

// Every match of a regular expression (compiled as the filters compile it, pattern_matcher.h)
// becomes `with`, left to right, by PCRE2's extended substitution: $1 to $99, ${name} and $0
// stand for the groups (a group that took no part is empty), $$ for "$", "\" escapes as in a
// pattern. An empty pattern gives an empty rule. Throws EPatternError when it is made, before
// any line changes: for a pattern that does not compile, and for a `with` that names a group
// the pattern lacks or is not well formed ("Замена: ошибка у символа N: " and PCRE2's reason).
// A line ends at a 0 byte that `with` puts in, as every stored line does. The rule keeps the
// line it builds and what it searches with: one thread at a time may ask it, a copy of it
// another. `with` is held as a view.
TLineRewrite ReplaceMatchingRewrite(std::string_view pattern, std::string_view with,
                                    const TPatternOptions& options);

// For a count of the lines that ReplaceMatchingRewrite with the same texts would change
// (TLineList::CountLinesMatching): 1 for a line it gives other text, 0 for one it gives back as
// it was, told for most lines by the first match replaced by other text, without building the
// new line. Throws as the rewrite does when made, and asked; the same rules of use.
TLineList::TLineWeight ReplaceMatchingChangeWeight(std::string_view pattern, std::string_view with,
                                                   const TPatternOptions& options);

// Every match of a regular expression in a line, left to right, becomes a line of its own; a
// line without one goes, and an empty match gives no line. After an empty match the next is
// looked for at the same place but not empty, then one character on, as the replacement does.
// An empty pattern gives an empty rule. Throws EPatternError for a pattern that does not
// compile. The rule keeps the matches' places and what it searches with: one thread at a time
// may ask it, a copy of it another. Where every match holds one text, the stage's matcher finds
// the lines that hold it, so that a stream searches whole blocks for them.
TLineStage ExtractMatchingStage(std::string_view pattern, const TPatternOptions& options);

}  // namespace vellumtrim
