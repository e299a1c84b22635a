#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumtrim {

// The form of a text file beyond its lines and its encoding (encoding_judge.h): the line break
// its lines end with.

enum class TLineBreak { CrLf, Lf, Cr };

std::string_view LineBreakBytes(TLineBreak lineBreak) noexcept;
// Its name on the batch's command line (--line-breaks): "crlf", "lf" or "cr".
std::string_view LineBreakName(TLineBreak lineBreak) noexcept;
// The break of such a name; nothing for another name.
std::optional<TLineBreak> LineBreakNamed(std::string_view name) noexcept;

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How many lines ended with each break, as a load or a stream splits them: CR LF, a lone LF
// or a lone CR. A last line without a break counts for none.
struct TLineBreakCounts {
  std::uint64_t crLf = 0;
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;

  // Counts the break at lineEnd, the end of a line found by FindLineBreak (line_breaks.h).
  void Count(const char* lineEnd, const char* end) noexcept {
    if (lineEnd >= end) return;
    if (*lineEnd == '\n') {
      ++lf;
    } else if (*lineEnd == '\r') {
      if (lineEnd + 1 < end && lineEnd[1] == '\n') {
        ++crLf;
      } else {
        ++cr;
      }
    }
  }

  // The break that most lines ended with; CR LF when none ended with any, and on a tie
  // CR LF before LF before CR.
  TLineBreak Most() const noexcept;
};

}  // namespace vellumtrim
