#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/line_rewrites.h"

namespace vellumtrim {

// Texts of which every match of a regular expression holds one, read from the pattern's
// own text, so that a search may look for them first and ask the pattern only about the
// lines that hold one ("(ERROR|WARN)" in "[0-9]{4} (ERROR|WARN)": "ERROR" or "WARN"). Empty
// when the pattern shows none worth it: at least leastBytes bytes in each. Judged on the safe side:
// a pattern with anything it does not know (options, lookaround, escapes with arguments, a
// "|" outside a group) gives none. For a pattern that ignores no case; the unit tells whether a
// quantifier follows a character of several bytes.
std::vector<std::string> RequiredLiterals(std::string_view pattern, TCharacterUnit unit,
                                          std::size_t leastBytes = 2);

}  // namespace vellumtrim
