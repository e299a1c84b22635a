#pragma once

#include "core/letter_case.h"
#include "core/line_matcher.h"
#include "core/operation_catalogue.h"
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

// How a single-byte encoding turns its letters into upper and lower case, byte by byte: each
// byte's character mapped by Qt's simple case mapping (QChar::toUpper, QChar::toLower), and
// encoded back when the encoding holds the mapped character as one byte; else the byte itself.
TLetterCases ByteLetterCasesOf(const char* codecName);

// The letter cases of a row of the encoding table, each made once, on first use: single-byte
// rows byte by byte, the rows that hold UTF-8 lines code point by code point.
const TLetterCases& LetterCasesOf(const TEncoding& encoding);

// What the operations over lines of the encoding are given: its unit, fold, letter cases and
// collation.
TStageOptions StageOptionsOf(const TEncoding& encoding, bool ignoreCase = false);

}  // namespace vellumtrim
