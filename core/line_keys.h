#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/letter_case.h"
#include "core/line_rewrites.h"

namespace vellumtrim {

// Keys by which whole-list operations compare lines: a line's key is bytes that compare byte
// by byte (a key that is the start of another comes first) in the order the operation wants,
// so that a sort makes each key once rather than asking a rule at every comparison.

// Appends the key of line to key. It may keep what it needs between lines: one thread at a time
// asks it.
using TLineKey = std::function<void(std::string_view line, std::string& key)>;
// Makes a TLineKey for each thread that asks for keys.
using TLineKeys = std::function<TLineKey()>;

// A language's order, made by text/ for the lines' encoding (ICU's collation).
class TCollation {
 public:
  virtual ~TCollation() = default;
  // The keys of the language's order: letters by the alphabet, then letter case, then the
  // line's bytes; with natural, a run of digits counts as its number; with ignoreCase the case
  // and the bytes do not count.
  virtual TLineKeys Keys(bool natural, bool ignoreCase) const = 0;
};

// The number at the line's start as LC_ALL=C sort -n reads it: blanks, an optional minus,
// digits, a decimal point and digits; a line without one counts as 0, and so do -0 and 0.00.
void AppendNumberKey(std::string_view line, std::string& key);

// The line in one case, by the mapping: the key of lines that differ only in letter case.
TLineKeys CaseFoldedKeys(const TCaseMapping& lower, TCharacterUnit unit);

}  // namespace vellumtrim
