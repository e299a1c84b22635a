#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "support/line_list_helpers.h"

namespace operations_test {

using TStrings = std::vector<std::string>;

// Lines named by one letter each: "ABC" gives A, B, C.
inline TStrings Letters(std::string_view letters) {
  TStrings lines;
  for (char c : letters) lines.emplace_back(1, c);
  return lines;
}

struct TCountingObserver final : vellumtrim::TLineListObserver {
  int resets = 0;
  std::vector<std::pair<int32_t, int32_t>> changes;
  void LinesReset() override { ++resets; }
  void LinesChanged(int32_t first, int32_t last) override { changes.emplace_back(first, last); }
};

// How a call ended: "" when it returned, else the error's class and message.
template <typename Action>
std::string Outcome(Action action) {
  try {
    action();
  } catch (const vellumtrim::ERangeError& error) {
    return std::string("ERangeError: ") + error.what();
  } catch (const vellumtrim::EConvertError& error) {
    return std::string("EConvertError: ") + error.what();
  } catch (const vellumtrim::Exception& error) {
    return std::string("Exception: ") + error.what();
  }
  return "";
}

}  // namespace operations_test
