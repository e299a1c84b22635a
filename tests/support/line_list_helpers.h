#pragma once

#include <string>
#include <vector>

#include "line_list.h"

// The lines of a list, in order, for comparison with the lines a test expects.
inline std::vector<std::string> Lines(const vellumtrim::TLineList& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.LineCount(); ++i) lines.push_back(list.GetLine(i));
  return lines;
}

// The message of the error of class Error that action raises, or "(no error)".
template <typename Error, typename Action>
std::string MessageOf(Action action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}
