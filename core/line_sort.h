#pragma once

#include <memory>

#include "core/line_keys.h"
#include "core/line_stage.h"

namespace vellumtrim {

// Sorts the lines by their keys, made once a line on several threads; lines of equal keys keep
// their first order, reversed or not. Without keys (an empty TLineKeys) a line is its own key,
// as LC_ALL=C sort -s orders.
TLineStage SortStage(TLineKeys keys, bool reverse);
// The rule of that stage.
std::shared_ptr<const TWholeListRule> SortRule(TLineKeys keys, bool reverse);

}  // namespace vellumtrim
