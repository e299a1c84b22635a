#pragma once

#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// Each operation rewrites every line in one linear pass, keeps the number and order of the
// lines, and tells the observers once. Positions are 1-based and count bytes; the edges
// follow TextDelete and TextCopy (text_primitives.h).

// text + line, and line + text, for every line; an empty text leaves the lines as they are.
// Like every stored line, the result ends at a 0 byte of text.
void PrependToEachLine(TLineList& lines, std::string_view text);
void AppendToEachLine(TLineList& lines, std::string_view text);

// The number operations do nothing on an empty list or when a number text is empty (then
// nothing is converted). A text that does not convert throws EConvertError before any line
// has changed; DeleteCharsAt converts countText first, so its error names countText when
// both are bad.

// TextDelete(line, 1, K): K of 0 or below changes nothing, K >= length empties the line.
void DeleteFirstChars(TLineList& lines, std::string_view countText);
// TextDelete(line, length - K + 1, K): the last K bytes go; a line shorter than K stays.
void DeleteLastChars(TLineList& lines, std::string_view countText);
// TextDelete(line, P, K): up to K bytes from position P; P outside the line changes nothing.
void DeleteCharsAt(TLineList& lines, std::string_view countText, std::string_view positionText);

// The semicolon operations do nothing on an empty list or with an empty marker; otherwise
// every line gains exactly one ";", found marker or not. Only the first occurrence counts.

// The byte just after the marker becomes ";" (appended when the marker ends the line).
// Without the marker, the byte at the position equal to the marker's length becomes ";"
// (appended when the line is shorter).
void InsertSemicolonAfter(TLineList& lines, std::string_view marker);
// ";" in front of the marker; without the marker, in front of the line.
void InsertSemicolonBefore(TLineList& lines, std::string_view marker);
// ";" in front of the first marker that begins at column 25 or later; without one, between
// columns 24 and 25 (appended to a line of 24 bytes or fewer).
void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker);

}  // namespace vellumtrim
