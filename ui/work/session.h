#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/operation_catalogue.h"
#include "files/text_settings.h"
#include "text/encodings.h"

namespace vellumtrim {

// Why the way from the last load to the lines on show cannot be replayed by vellumtrim-batch.
enum class TSessionBreak {
  None,
  Clear,              // the list was cleared
  AddressConversion,  // the lines came from the address conversion, or went through it
  FailedStep,         // a step ended with an error after it had changed lines
  OtherChange,        // a change that is no operation of the catalogue
};

// One operation run over the whole list, with the bytes of its texts as it used them.
struct TSessionStep {
  TOperationId id;
  std::array<std::string, kMaxOperationArguments> texts;
  const TEncoding* encoding = &DefaultEncoding();  // the lines' encoding it ran in
  TSessionBreak breaks = TSessionBreak::None;
  bool ignoreCase = false;  // an operation that ignored letter case
  bool reverse = false;     // a sort the other way round
};

// The way the lines on show came about: the file they were loaded from and the steps since.
// It goes with the lines through undo and redo (TListWork::Session).
struct TSession {
  std::string file;  // as an absolute name; empty when the lines came from no file
  // The name of the choice the file was read under, or chosen before a line changed.
  std::string encoding = "windows-1251";
  std::string fallback = "windows-1251";  // and of the fallback of a judged encoding then
  std::vector<TSessionStep> steps;
  TSessionBreak broken = TSessionBreak::None;  // the first break on the way
};

}  // namespace vellumtrim
