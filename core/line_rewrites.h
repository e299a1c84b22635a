#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// How the rules that count take a character in lengths, positions and columns. Markers are
// searched byte for byte in either unit.
enum class TCharacterUnit {
  Byte,  // one character is one byte, as in Windows-1251
  Utf8,  // one character is one UTF-8 sequence, or one stray byte (utf8_characters.h)
};

// How a rewriting operation turns one line into its new text: the one copy of each rule,
// made into the operation's stage by its catalogue row (operation_catalogue.h). Positions are
// 1-based and count characters of the given unit; the edges follow TextDelete and TextCopy
// (text_primitives.h) over those characters. The texts are held as views and must outlive the
// rule.
using TLineRewrite = std::function<TLinePieces(std::string_view line)>;

// How an operation turns one line into zero or more lines: parts of the line, in order, valid
// until the rule is asked again.
using TLineSplit = std::function<std::span<const std::string_view>(std::string_view line)>;

// The number texts are converted when the rule is made. A text that does not convert gives
// a rule that throws ParseCount's EConvertError on the first line it is given, which is
// where the operation fails: before any line has changed, and not at all without lines.
// An empty number text or marker gives an empty rule: the operation changes nothing and
// converts nothing.

// text + line, and line + text. A line ends at a 0 byte of text, as every stored line does.
// An empty text gives an empty rule: no line would change.
TLineRewrite PrependRewrite(std::string_view text);
TLineRewrite AppendRewrite(std::string_view text);

// TextDelete(line, 1, K): K of 0 or below changes nothing, K >= length empties the line.
TLineRewrite DeleteFirstCharsRewrite(std::string_view countText, TCharacterUnit unit);
// TextDelete(line, length - K + 1, K): the last K characters go; a line shorter than K stays.
TLineRewrite DeleteLastCharsRewrite(std::string_view countText, TCharacterUnit unit);
// TextDelete(line, P, K). countText is converted first, so its error comes when both fail.
TLineRewrite DeleteCharsAtRewrite(std::string_view countText, std::string_view positionText,
                                  TCharacterUnit unit);

// Every line gains exactly one ";", found marker or not; only the first occurrence counts.
// The character that starts just after the marker becomes ";" (appended when the marker ends
// the line); without the marker, the character at the position equal to the marker's length
// in characters.
TLineRewrite SemicolonAfterRewrite(std::string_view marker, TCharacterUnit unit);
// ";" in front of the marker; without the marker, in front of the line.
TLineRewrite SemicolonBeforeRewrite(std::string_view marker);
// ";" in front of the first marker that begins at column 25 or later; without one, between
// columns 24 and 25 (appended to a line of 24 characters or fewer).
TLineRewrite SemicolonBeforeFromColumn25Rewrite(std::string_view marker, TCharacterUnit unit);

// The spaces and tabs at both ends of the line go.
TLineRewrite TrimSpacesRewrite();

}  // namespace vellumtrim
