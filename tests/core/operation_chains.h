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
#include "core/operation_catalogue.h"
#include "operations_reference.h"

namespace chains {

using TKind = vellumtrim::TOperationId;
inline const int kKinds = static_cast<int>(vellumtrim::Operations().size());

struct TOperation {
  TKind kind;
  std::string first;   // N, K, the marker or the text
  std::string second;  // M or P
  vellumtrim::TCharacterUnit unit = vellumtrim::TCharacterUnit::Byte;
};

using TChain = std::vector<TOperation>;

inline std::string Describe(const TChain& chain) {
  std::string text;
  for (const TOperation& o : chain) {
    text += "[" + std::string(vellumtrim::OperationOf(o.kind).option) + " '" + o.first + "' '" +
            o.second + (o.unit == vellumtrim::TCharacterUnit::Utf8 ? "' utf-8] " : "'] ");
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
  vellumtrim::RunOperation(l, o.kind, {o.first, o.second}, {o.unit});
}

// May throw reference::TNeverEnds: the plain loop would not end (soon).
inline void RunOnReference(vellumtrim::TLineList& l, const TOperation& o) {
  reference::Run(l, o.kind, o.first, o.second, o.unit);
}

inline void AddToChain(vellumtrim::TLineChain& c, const TOperation& o) {
  c.Add(vellumtrim::MakeStage(o.kind, {o.first, o.second}, {o.unit}));
}

// The operations run in order on the list, by the list operations or by the plain loops;
// the list is changed. The reference's outcome may throw reference::TNeverEnds.
// A regular expression that does not compile stops the run before any line, whatever comes
// before it: the batch command makes every stage before it reads a line.
template <typename Run>
std::string ListOutcome(vellumtrim::TLineList& list, const TChain& chain, Run run) {
  try {
    for (const TOperation& o : chain) vellumtrim::MakeStage(o.kind, {o.first, o.second}, {o.unit});
    for (const TOperation& operation : chain) run(list, operation);
  } catch (const vellumtrim::Exception& error) {
    return ErrorOutcome(error);
  }
  return SavedBytes(list);
}

}  // namespace chains
