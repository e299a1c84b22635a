#pragma once

#include <memory>

#include "core/line_keys.h"
#include "core/line_stage.h"
#include "core/list_members.h"

namespace vellumtrim {

// Lines taken as equal when their keys are (an empty TLineKeys: when their bytes are), found by
// a table of the keys that compares every key it finds by its hash, byte for byte
// (key_table.h), filled on the cores the process may use.

// Deletes every line equal to an earlier one: the first of each stays, in its place.
TLineStage DeleteDuplicatesStage(TLineKeys keys);

// Keeps the lines equal to a line of the other list (with keepMembers), or those equal to none,
// by the members' keys: while those are in memory, a filter of the lines as they come; beyond
// it, a whole-list stage that sorts the lines' keys to set them beside the list's.
TLineStage ListMembershipStage(std::shared_ptr<const TListMembers> members, bool keepMembers);

}  // namespace vellumtrim
