#pragma once

#include "core/line_keys.h"
#include "text/encodings.h"

namespace vellumtrim {

// The language's order of lines in a row of the encoding table (ICU's collation of Russian,
// whose alphabet holds the Latin letters' order too): the letters first, ё together with е;
// then letter case; then the line's bytes, so that only equal lines are equal. Each row's is
// made once, on first use.
const TCollation& CollationOf(const TEncoding& encoding);

}  // namespace vellumtrim
