#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/line_keys.h"
#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/line_rewrites.h"
#include "core/line_table.h"

namespace vellumtrim {

// What one editing operation does to the lines: the one form of each operation that the list
// (ApplyStage), the line stream (line_chain.h) and the tests run. Each kind of operation is
// one alternative of TLineStage, and both engines visit it (std::visit): a new kind is a new
// alternative, which the compiler then asks each engine for. Texts are held as views and must
// outlive the stage.

// The operation changes no line whatever the lines are.
struct TNoStage {};

// Every line is replaced by rewrite(line).
struct TRewriteStage {
  TLineRewrite rewrite;
};

// The lines for which keeps(line) is false go.
struct TKeepStage {
  std::function<bool(std::string_view)> keeps;
  // When set: keeps(line) is exactly "the matcher matches line" (with inverted, "does not"),
  // so that a caller may search many lines for it at once (matching_lines.h).
  std::shared_ptr<const TLineMatcher> matcher;
  bool inverted = false;
};

// Each line becomes the lines split(line) gives: zero or more parts of it, in order.
struct TSplitStage {
  TLineSplit split;
  // When set: a line that the matcher does not match gives no line, so that a caller may
  // search many lines for those that give any (matching_lines.h).
  std::shared_ptr<const TLineMatcher> matcher;
};

// "Delete every N-th line", decided by TEveryNthLineWalk (line_selections.h), from the texts
// of N and M.
struct TEveryNthStage {
  std::string_view stepText;
  std::string_view startText;
};

// An operation that must see every line (or another file) before it can hand on the first:
// a sort, or a choice of lines that depends on the lines before and after. It tells which
// lines come out, and in which order, as their places among the lines it was given.
class TWholeListRule {
 public:
  virtual ~TWholeListRule() = default;
  // The places of the lines that come out, in the order they come out; each place at most
  // once. Throws EOutOfResources when memory runs out, before anything has changed.
  virtual std::vector<uint32_t> Arrange(const TLineView& lines) const = 0;

  // How the rule goes on beyond memory, over lines held in temporary files (held_lines.h):
  // the lines sorted by their keys, the first line of each key kept in its place, or the lines
  // whose keys are (or are not) among another list's kept in their places.
  struct TKeyedOrder {
    enum class TMethod { Sort, FirstOfEach, Members };
    TMethod method;
    TLineKeys keys;  // empty: a line is its own key
    bool reverse = false;
    // For Members: a walk over the other list's keys in byte order, each once (each call gives
    // the next, false past the last), and whether the lines among them stay or go.
    std::function<std::function<bool(std::string& key)>()> members = {};
    bool keepMembers = false;
  };
  // Null for a rule that is followed in memory only, whatever the memory.
  virtual const TKeyedOrder* KeyedOrder() const noexcept { return nullptr; }
};

struct TWholeListStage {
  std::shared_ptr<const TWholeListRule> rule;
};

using TLineStage =
    std::variant<TNoStage, TRewriteStage, TKeepStage, TSplitStage, TEveryNthStage, TWholeListStage>;

// Whether the stage changes no line whatever the lines are.
inline bool ChangesNothing(const TLineStage& stage) noexcept {
  return std::holds_alternative<TNoStage>(stage);
}

// For std::visit with one lambda a kind: TOverloads{[](const TKeepStage&) {...}, ...}.
template <typename... TCases>
struct TOverloads : TCases... {
  using TCases::operator()...;
};
template <typename... TCases>
TOverloads(TCases...) -> TOverloads<TCases...>;

TLineStage RewriteStage(TLineRewrite rewrite);
// Keeps the lines that hold marker; an empty marker changes nothing.
TLineStage KeepMarkerStage(std::string_view marker);
// Keeps the lines that the matcher matches, or with inverted those it does not; a null
// matcher (an empty text) changes nothing.
TLineStage FilterStage(std::shared_ptr<const TLineMatcher> matcher, bool inverted);
// Keeps the lines for which keeps(line) is true.
TLineStage KeepStage(std::function<bool(std::string_view)> keeps);
// Each line becomes the lines split gives, found among the lines that the matcher (optional)
// matches; an empty split changes nothing.
TLineStage SplitStage(TLineSplit split, std::shared_ptr<const TLineMatcher> matcher = nullptr);
TLineStage EveryNthStage(std::string_view stepText, std::string_view startText);
TLineStage WholeListStage(std::shared_ptr<const TWholeListRule> rule);

// Runs the stage over the whole list in one linear pass (n log n for a sort); observers hear
// of it once. A rewrite that fails (a number text that does not convert) fails on the first
// line, before any line has changed, and not at all on an empty list; "delete every N-th"
// raises its errors before its first deletion (line_selections.h).
void ApplyStage(TLineList& lines, const TLineStage& stage);

}  // namespace vellumtrim
