#pragma once

// Regular expressions for the random tests of the pattern filters: anchors, classes,
// alternatives, repeats, what may match a line end or nothing at all, and what looks around
// itself (searched line by line), so that a search over a block of lines is checked against
// the lines asked one by one.
inline constexpr const char* kRandomPatterns[] = {
    "a",       "^a",          "b$",       "^$",        "a|b",         "(ab|ba)",
    "a+b",     "[ab] ",       "^[^a]*$",  "\\s",       "\\s*$",       "b\\b",
    "x?",      "a.*b",        "(?<=a)b",  "(?<!a)b",   "a(?=b)",      "\\Aa",
    "b\\z",    "a*+b",        "(a)\\1",   "a{2,}",     "[[:alpha:]]", "ab(c",
    "\\x{D1}", " \\xF8\\xF2", "\xD1\x88", ".\xD1\x82", "(?i)AB",      "^.{3}$",
};
