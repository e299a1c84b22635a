#pragma once

#include "core/line_matcher.h"
#include "text/encodings.h"

namespace vellumtrim {

// How a single-byte encoding folds letter case, byte by byte, for the filters that ignore it:
// each byte's character folded by Qt's case mapping (QString::toCaseFolded), and encoded
// back when the encoding holds the folded character as one byte; else the byte itself.
// codecName is the encoding's name as Qt's converters know it ("windows-1251").
TByteFold ByteFoldOf(const char* codecName);

// The fold of a single-byte row of the encoding table, each made once; nullptr for the rows
// that hold UTF-8 lines, which fold by Unicode's simple case folding instead.
const TByteFold* FoldOf(const TEncoding& encoding);

}  // namespace vellumtrim
