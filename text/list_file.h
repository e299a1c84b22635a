#pragma once

#include "core/operation_catalogue.h"
#include "text/encodings.h"

namespace vellumtrim {

// Reads the list of another file for the operations that compare lines with it (--subtract,
// --intersect) by the rules the lines' own file was read by: in the chosen encoding, or under
// auto as the judge finds that file, falling back to fallback. Its lines then come in the
// encoding of the lines they are compared with, `lines`: converted when the two differ, and a
// line that `lines` cannot hold left out, as it can equal none of them. Throws EFOpenError as
// a load does (LoadLinesAndForm).
TListReader ListReaderFor(const TEncoding& chosen, const TEncoding& fallback,
                          const TEncoding& lines);

}  // namespace vellumtrim
