#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"

// Replaces the list's lines by these.
inline void SetLines(vellumtrim::TLineList& list, std::initializer_list<std::string_view> lines) {
  list.ReplaceAll(std::vector<std::string_view>(lines));
}
inline void SetLines(vellumtrim::TLineList& list, const std::vector<std::string>& lines) {
  list.ReplaceAll(std::vector<std::string_view>(lines.begin(), lines.end()));
}

// The lines of a list, or of a read-only view of one, in order, for comparison with the
// lines a test expects.
template <typename List>
std::vector<std::string> Lines(const List& list) {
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
