#pragma once

#include "core/operation_catalogue.h"
#include "text/encodings.h"

namespace vellumtrim {

// Reads the list of another file for the operations that compare lines with it (--subtract,
// --intersect) by the rules the lines' own file was read by: in the chosen encoding, or under
// auto as the judge finds that file, falling back to fallback. Its lines then come in the
// encoding of the lines they are compared with, `lines`: converted when the two differ, and a
// line that `lines` cannot hold left out, as it can equal none of them. The file streams by as
// INPUT does (line_stream.h), split into lines as a load splits them, up to a 0 byte that ends
// its text. Throws EFOpenError "Cannot open file <name>", the reason its detail, when it cannot
// be opened or read.
TListReader ListReaderFor(const TEncoding& chosen, const TEncoding& fallback,
                          const TEncoding& lines);

}  // namespace vellumtrim
