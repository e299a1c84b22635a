#pragma once

// The editing operations written as the plain loops they are defined by: one line at a time
// through GetLine, SetLine and DeleteLine, with every conversion at its own moment. Slow
// (quadratic deletions), for comparison with the linear versions on small lists only.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/count_conversion.h"
#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "core/text_primitives.h"

namespace reference {

using vellumtrim::ParseCount;
using vellumtrim::TextCopy;
using vellumtrim::TextDelete;
using vellumtrim::TextLength;
using vellumtrim::TextPos;
using vellumtrim::TLineList;

// Thrown when DeleteEveryNthLine has run more passes than any ending run could need.
struct TNeverEnds {};

inline void DeleteEveryNthLine(TLineList& lines, std::string_view stepText,
                               std::string_view startText, int64_t passLimit = 10000) {
  int64_t s = 0;
  if (lines.LineCount() >= 2 && !stepText.empty() && !startText.empty()) {
    s = int64_t{ParseCount(startText)} - 1;
  }
  // When a pass would run, the step is converted before the first deletion.
  const int32_t n = s < lines.LineCount() - 1 ? ParseCount(stepText) : 0;
  int64_t passes = 0;
  while (s < lines.LineCount() - 1) {
    if (++passes > passLimit) throw TNeverEnds{};
    if (s + 1 >= INT32_MIN) lines.DeleteLine(static_cast<int32_t>(s + 1));
    s = s + n - 1;
  }
}

inline void KeepLinesContaining(TLineList& lines, std::string_view marker) {
  if (marker.empty()) return;
  int32_t i = 0;
  while (i < lines.LineCount()) {
    if (TextPos(marker, lines.GetLine(i)) != 0) {
      ++i;
    } else {
      lines.DeleteLine(i);
    }
  }
}

inline void PrependToEachLine(TLineList& lines, std::string_view text) {
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    lines.SetLine(i, std::string(text) + lines.GetLine(i));
  }
}

inline void AppendToEachLine(TLineList& lines, std::string_view text) {
  for (int32_t i = 0; i < lines.LineCount(); ++i)
    lines.SetLine(i, lines.GetLine(i) + std::string(text));
}

inline void DeleteFirstChars(TLineList& lines, std::string_view countText) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    std::string line = lines.GetLine(i);
    TextDelete(line, 1, ParseCount(countText));
    lines.SetLine(i, line);
  }
}

inline void DeleteLastChars(TLineList& lines, std::string_view countText) {
  if (lines.LineCount() == 0 || countText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    std::string line = lines.GetLine(i);
    // Two conversions per line, as written; 64 bits only to keep L - K + 1 from wrapping.
    const int64_t index = int64_t{TextLength(line)} - ParseCount(countText) + 1;
    const int32_t count = ParseCount(countText);
    if (index >= INT32_MIN && index <= INT32_MAX) {
      TextDelete(line, static_cast<int32_t>(index), count);
    }
    lines.SetLine(i, line);
  }
}

inline void DeleteCharsAt(TLineList& lines, std::string_view countText,
                          std::string_view positionText) {
  if (lines.LineCount() == 0 || countText.empty() || positionText.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    std::string line = lines.GetLine(i);
    const int32_t count = ParseCount(countText);
    const int32_t position = ParseCount(positionText);
    TextDelete(line, position, count);
    lines.SetLine(i, line);
  }
}

inline void InsertSemicolonAfter(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const int32_t p = TextPos(marker, line);
    const int32_t q = p + TextLength(marker);
    lines.SetLine(i,
                  TextCopy(line, 1, q - 1) + ";" + TextCopy(line, q + 1, TextLength(line) - q + 1));
  }
}

inline void InsertSemicolonBefore(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const int32_t p = TextPos(marker, line);
    lines.SetLine(i, TextCopy(line, 1, p - 1) + ";" + TextCopy(line, p, TextLength(line) - p + 1));
  }
}

inline void InsertSemicolonBeforeFromColumn25(TLineList& lines, std::string_view marker) {
  if (lines.LineCount() == 0 || marker.empty()) return;
  for (int32_t i = 0; i < lines.LineCount(); ++i) {
    const std::string line = lines.GetLine(i);
    const std::string head = TextCopy(line, 1, 24);
    const std::string rest = TextCopy(line, 25, TextLength(line) - 24);
    const int32_t p = TextPos(marker, rest);
    lines.SetLine(
        i, head + TextCopy(rest, 1, p - 1) + ";" + TextCopy(rest, p, TextLength(rest) - p + 1));
  }
}

// The plain loop of every operation of the catalogue, by its identifier; the second text is
// the second argument, ignored by operations of one.
struct TNamedLoop {
  vellumtrim::TOperationId id;
  void (*run)(TLineList& lines, std::string_view first, std::string_view second);
};

inline constexpr TNamedLoop kLoops[] = {
    {vellumtrim::TOperationId::DeleteEveryNthLine,
     [](TLineList& l, std::string_view a, std::string_view b) {
       reference::DeleteEveryNthLine(l, a, b);
     }},
    {vellumtrim::TOperationId::KeepLinesContaining,
     [](TLineList& l, std::string_view a, std::string_view) {
       reference::KeepLinesContaining(l, a);
     }},
    {vellumtrim::TOperationId::PrependToEachLine,
     [](TLineList& l, std::string_view a, std::string_view) {
       reference::PrependToEachLine(l, a);
     }},
    {vellumtrim::TOperationId::AppendToEachLine,
     [](TLineList& l, std::string_view a, std::string_view) { reference::AppendToEachLine(l, a); }},
    {vellumtrim::TOperationId::DeleteFirstChars,
     [](TLineList& l, std::string_view a, std::string_view) { reference::DeleteFirstChars(l, a); }},
    {vellumtrim::TOperationId::DeleteLastChars,
     [](TLineList& l, std::string_view a, std::string_view) { reference::DeleteLastChars(l, a); }},
    {vellumtrim::TOperationId::DeleteCharsAt,
     [](TLineList& l, std::string_view a, std::string_view b) {
       reference::DeleteCharsAt(l, a, b);
     }},
    {vellumtrim::TOperationId::InsertSemicolonAfter,
     [](TLineList& l, std::string_view a, std::string_view) {
       reference::InsertSemicolonAfter(l, a);
     }},
    {vellumtrim::TOperationId::InsertSemicolonBefore,
     [](TLineList& l, std::string_view a, std::string_view) {
       reference::InsertSemicolonBefore(l, a);
     }},
    {vellumtrim::TOperationId::InsertSemicolonBeforeFromColumn25,
     [](TLineList& l, std::string_view a, std::string_view) {
       reference::InsertSemicolonBeforeFromColumn25(l, a);
     }},
};

// The plain loop of the operation; null when the table lacks it.
inline const TNamedLoop* FindLoop(vellumtrim::TOperationId id) {
  for (const TNamedLoop& loop : kLoops) {
    if (loop.id == id) return &loop;
  }
  return nullptr;
}

// Runs the operation's plain loop. An operation of the catalogue without one is a fault of
// the tests, stopped here rather than passed as agreement.
inline void Run(TLineList& lines, vellumtrim::TOperationId id, std::string_view first,
                std::string_view second) {
  const TNamedLoop* loop = FindLoop(id);
  if (loop == nullptr) std::abort();
  loop->run(lines, first, second);
}

}  // namespace reference
