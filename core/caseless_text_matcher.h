#pragma once

#include <memory>
#include <string_view>

#include "core/letter_case.h"
#include "core/line_matcher.h"

namespace vellumtrim {

// A text in any case in UTF-8 lines, found at about the speed of a text byte for byte: the
// places where its forms of its own length may stand are filtered by two of their bytes, each
// of at most two forms, as single-byte text is (FindMarkerOfForms), and the forms of another
// length ("ᲄ" for "т", the Kelvin sign for "k") by their first two bytes; PCRE2 then judges
// each line that holds such a place, as it judged every line before, so that the same lines
// are found. `cases` gives the forms of each character (CaseFormsOf). Where the text cannot be
// searched so (not well-formed UTF-8, no byte of at most two forms, forms of another length
// that begin in more than four ways), PCRE2 alone searches it, as PatternMatcher does. Throws
// what PatternMatcher throws.
std::unique_ptr<TLineMatcher> CaselessUtf8Matcher(std::string_view text, const TLetterCases& cases);

}  // namespace vellumtrim
