#pragma once

#include <string_view>

#include "core/line_list.h"

namespace vellumtrim {

// Deletes every N-th line, starting after line M: in the numbering before the call (1-based)
// the lines M + 1, M + 1 + N, M + 1 + 2N, ... while they exist, N being the value of
// stepText and M that of startText (both converted with ParseCount). With fewer than two
// lines nothing happens; an empty stepText or startText makes M = 1 without converting
// startText. When M + 1 lies past the last line nothing happens and stepText is never
// converted. Errors, all raised before any change:
// - startText does not convert: EConvertError;
// - when a deletion would follow, stepText does not convert: EConvertError;
// - when a deletion would follow, N below 1, or N = 1 with M below 0 (the deletions would
//   never end): ERangeError.
// One linear pass; observers hear of it once.
void DeleteEveryNthLine(TLineList& lines, std::string_view stepText, std::string_view startText);

// Deletes every line that does not contain marker, byte for byte; an empty marker changes
// nothing. One linear pass; observers hear of it once, if a line went.
void KeepLinesContaining(TLineList& lines, std::string_view marker);

}  // namespace vellumtrim
