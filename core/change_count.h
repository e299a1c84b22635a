#pragma once

#include <memory>

#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/operation_catalogue.h"

namespace vellumtrim {

// What a count before a change (TLineList::CountLinesMatching) searches for, and what each line
// it finds counts for, so that a dialog tells what the operation would do rather than how many
// lines hold what it looks for.
struct TChangeCount {
  // Finds every line the operation would change, and maybe more; null for an operation that
  // changes nothing.
  std::shared_ptr<const TLineMatcher> matcher;
  // For a replacement in any case or by a pattern, 1 for a line it would give other text and 0
  // for one it would leave as it was (by a pattern, most lines are told by their first match
  // replaced by other text, without the new line built); for an extraction, how many lines it
  // would make of the line. Empty where each line found counts for 1 (a text replaced byte for
  // byte by another text). Each copy holds a rule of its own, as each thread of a count asks a
  // copy.
  TLineList::TLineWeight weight;
};

// The count for a replacement by a text or a pattern, or an extraction (nothing for another
// operation), made as its stage is (MakeStage): throws what that throws. The texts are held as
// views and must outlive the count.
TChangeCount ChangeCountOf(TOperationId id, const TOperationTexts& texts,
                           const TStageOptions& options);

}  // namespace vellumtrim
