#pragma once

#include <memory>

#include "core/line_keys.h"
#include "core/line_list.h"
#include "core/line_stage.h"

namespace vellumtrim {

// Lines taken as equal when their keys are (an empty TLineKeys: when their bytes are), found by
// a table of the keys that compares every key it finds by its hash, byte for byte.

// Deletes every line equal to an earlier one: the first of each stays, in its place.
TLineStage DeleteDuplicatesStage(TLineKeys keys);

// Keeps the lines equal to a line of `list` (with keepMembers), or those equal to none.
TLineStage ListMembershipStage(std::shared_ptr<const TLineList> list, TLineKeys keys,
                               bool keepMembers);

}  // namespace vellumtrim
