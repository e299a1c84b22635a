#pragma once

#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// The rewriting operations over the whole list, by their names. Each runs its catalogue
// row's stage (operation_catalogue.h) over every line in one linear pass, keeps the number
// and order of the lines, and tells the observers once. What each does to a line, and
// which texts make it change nothing, is its per-line rule in line_rewrites.h.
//
// A number text that does not convert throws EConvertError before any line has changed; on
// an empty list, or when a number text is empty, nothing is converted.

void PrependToEachLine(TLineList& lines, std::string_view text);
void AppendToEachLine(TLineList& lines, std::string_view text);
void DeleteFirstChars(TLineList& lines, std::string_view countText);
void DeleteLastChars(TLineList& lines, std::string_view countText);
void DeleteCharsAt(TLineList& lines, std::string_view countText, std::string_view positionText);
void InsertSemicolonAfter(TLineList& lines, std::string_view marker);
void InsertSemicolonBefore(TLineList& lines, std::string_view marker);
void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker);

}  // namespace vellumtrim
