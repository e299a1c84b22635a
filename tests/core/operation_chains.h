#pragma once

// A run of editing operations, as the batch command takes them, carried out three ways: by
// the list operations one after the other, by their plain loops (operations_reference.h),
// and as stages of a line chain. Each way's outcome is one comparable text: the lines left,
// each followed by CR LF as a save writes them, or the first error.

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_chain.h"
#include "core/line_rewrites.h"
#include "core/rewriting_operations.h"
#include "core/selection_operations.h"
#include "operations_reference.h"

namespace chains {

enum class TKind {
  DeleteEvery,
  Keep,
  Prepend,
  Append,
  DeleteFirst,
  DeleteLast,
  DeleteAt,
  SemicolonAfter,
  SemicolonBefore,
  SemicolonFrom25
};
inline constexpr int kKinds = 10;

struct TOperation {
  TKind kind;
  std::string first;   // N, K, the marker or the text
  std::string second;  // M or P
};

using TChain = std::vector<TOperation>;

inline std::string Describe(const TChain& chain) {
  std::string text;
  for (const TOperation& o : chain) {
    text +=
        "[" + std::to_string(static_cast<int>(o.kind)) + " '" + o.first + "' '" + o.second + "'] ";
  }
  return text;
}

// The outcome of an error: its class and message.
inline std::string ErrorOutcome(const vellumtrim::Exception& error) {
  if (dynamic_cast<const vellumtrim::ERangeError*>(&error)) {
    return std::string("ERangeError: ") + error.what();
  }
  if (dynamic_cast<const vellumtrim::EConvertError*>(&error)) {
    return std::string("EConvertError: ") + error.what();
  }
  return std::string("Exception: ") + error.what();
}

inline std::string SavedBytes(const vellumtrim::TLineList& list) {
  std::string bytes;
  for (int32_t i = 0; i < list.LineCount(); ++i) bytes += std::string(list.LineAt(i)) + "\r\n";
  return bytes;
}

inline void RunOnList(vellumtrim::TLineList& l, const TOperation& o) {
  namespace v = vellumtrim;
  const std::string& a = o.first;
  const std::string& b = o.second;
  switch (o.kind) {
    case TKind::DeleteEvery:
      return v::DeleteEveryNthLine(l, a, b);
    case TKind::Keep:
      return v::KeepLinesContaining(l, a);
    case TKind::Prepend:
      return v::PrependToEachLine(l, a);
    case TKind::Append:
      return v::AppendToEachLine(l, a);
    case TKind::DeleteFirst:
      return v::DeleteFirstChars(l, a);
    case TKind::DeleteLast:
      return v::DeleteLastChars(l, a);
    case TKind::DeleteAt:
      return v::DeleteCharsAt(l, a, b);
    case TKind::SemicolonAfter:
      return v::InsertSemicolonAfter(l, a);
    case TKind::SemicolonBefore:
      return v::InsertSemicolonBefore(l, a);
    case TKind::SemicolonFrom25:
      return v::InsertSemicolonBeforeFromColumn25(l, a);
  }
}

// May throw reference::TNeverEnds: the plain loop would not end (soon).
inline void RunOnReference(vellumtrim::TLineList& l, const TOperation& o) {
  const std::string& a = o.first;
  const std::string& b = o.second;
  switch (o.kind) {
    case TKind::DeleteEvery:
      return reference::DeleteEveryNthLine(l, a, b);
    case TKind::Keep:
      return reference::KeepLinesContaining(l, a);
    case TKind::Prepend:
      return reference::PrependToEachLine(l, a);
    case TKind::Append:
      return reference::AppendToEachLine(l, a);
    case TKind::DeleteFirst:
      return reference::DeleteFirstChars(l, a);
    case TKind::DeleteLast:
      return reference::DeleteLastChars(l, a);
    case TKind::DeleteAt:
      return reference::DeleteCharsAt(l, a, b);
    case TKind::SemicolonAfter:
      return reference::InsertSemicolonAfter(l, a);
    case TKind::SemicolonBefore:
      return reference::InsertSemicolonBefore(l, a);
    case TKind::SemicolonFrom25:
      return reference::InsertSemicolonBeforeFromColumn25(l, a);
  }
}

inline void AddToChain(vellumtrim::TLineChain& c, const TOperation& o) {
  namespace v = vellumtrim;
  const std::string& a = o.first;
  const std::string& b = o.second;
  switch (o.kind) {
    case TKind::DeleteEvery:
      return c.AddEveryNth(a, b);
    case TKind::Keep:
      return c.AddKeep(a);
    case TKind::Prepend:
      return c.AddRewrite(v::PrependRewrite(a));
    case TKind::Append:
      return c.AddRewrite(v::AppendRewrite(a));
    case TKind::DeleteFirst:
      return c.AddRewrite(v::DeleteFirstCharsRewrite(a));
    case TKind::DeleteLast:
      return c.AddRewrite(v::DeleteLastCharsRewrite(a));
    case TKind::DeleteAt:
      return c.AddRewrite(v::DeleteCharsAtRewrite(a, b));
    case TKind::SemicolonAfter:
      return c.AddRewrite(v::SemicolonAfterRewrite(a));
    case TKind::SemicolonBefore:
      return c.AddRewrite(v::SemicolonBeforeRewrite(a));
    case TKind::SemicolonFrom25:
      return c.AddRewrite(v::SemicolonBeforeFromColumn25Rewrite(a));
  }
}

// The operations run in order on the list, by the list operations or by the plain loops;
// the list is changed. The reference's outcome may throw reference::TNeverEnds.
template <typename Run>
std::string ListOutcome(vellumtrim::TLineList& list, const TChain& chain, Run run) {
  try {
    for (const TOperation& operation : chain) run(list, operation);
  } catch (const vellumtrim::Exception& error) {
    return ErrorOutcome(error);
  }
  return SavedBytes(list);
}

}  // namespace chains
