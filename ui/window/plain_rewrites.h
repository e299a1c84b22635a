#pragma once

#include "core/operation_catalogue.h"
#include "text/encodings.h"

namespace vellumtrim {

class TListWork;

// The rewrites of the list's menu that ask for nothing: spaces and tabs at both ends, blank
// lines, letter case. Each runs over the whole list in the lines' encoding as the panel's
// actions run (off the window's thread, one undo step, the selection kept as the operation
// keeps it) and joins the session for the copied command.
void RunPlainRewrite(TListWork& work, TOperationId id, const TEncoding& encoding);

}  // namespace vellumtrim
