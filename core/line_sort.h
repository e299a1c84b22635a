#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/huge_array.h"
#include "core/line_keys.h"
#include "core/line_stage.h"

namespace vellumtrim {

// Sorts the lines by their keys, made once a line on several threads; lines of equal keys keep
// their first order, reversed or not. Without keys (an empty TLineKeys) a line is its own key,
// as LC_ALL=C sort -s orders.
TLineStage SortStage(TLineKeys keys, bool reverse);
// The rule of that stage.
std::shared_ptr<const TWholeListRule> SortRule(TLineKeys keys, bool reverse);

// The places of count lines, each of the group groupOf[place] whose key is keys.LineAt(group),
// sorted by their groups' keys, either way, lines of equal keys in their first order.
std::vector<uint32_t> SortedByGroupKeys(const TLineView& keys, const uint32_t* groupOf,
                                        std::size_t count, bool reverse);

// The keys of many lines made on the cores the process may use, for lines held beyond a sort's
// rule (held_lines.h); each part of the lines has a TLineKey of its own, kept from one call to
// the next.
class TKeyMaker final {
 public:
  explicit TKeyMaker(TLineKeys keys);
  TKeyMaker(const TKeyMaker&) = delete;
  TKeyMaker& operator=(const TKeyMaker&) = delete;
  ~TKeyMaker();

  // The keys of lines from first on, appended to text one after the other; a record for each,
  // its length alone, appended to records. Throws std::bad_alloc when memory runs out.
  void Make(const TLineView& lines, std::size_t first, THugeArray<char>& text,
            THugeArray<TLineRecord>& records);

 private:
  TLineKeys m_keys;
  std::vector<TLineKey> m_makers;
};

}  // namespace vellumtrim
