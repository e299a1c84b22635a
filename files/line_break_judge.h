#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "files/encoding_judge.h"
#include "files/text_form.h"

namespace vellumtrim {

// The one judge of the line break "as in the file", for the window's load and the batch's
// --line-breaks as-input alike: the break that most lines of the text end with, counted as a
// load splits them (TLineBreakCounts), up to the text's end or its first 0 (its first 0 code
// unit in UTF-16); CR LF when no line ends with a break.
class TLineBreakJudge {
 public:
  // UTF-16 is judged by its code units; every other form by its bytes, whose line ends are
  // the same in all of them.
  explicit TLineBreakJudge(TByteForm form = TByteForm::SingleByte) noexcept : m_form(form) {}

  // Takes the next bytes of the text; a CR (or half a code unit) at their end waits for what
  // comes next.
  void Take(std::string_view bytes) noexcept;
  // For a reader that splits the lines itself: the break at lineEnd, the end of a line that
  // FindLineBreak found in [lineEnd, end) (see TLineBreakCounts::Count).
  void Count(const char* lineEnd, const char* end) noexcept { m_counts.Count(lineEnd, end); }

  // The break, with what was taken as the whole text; without `atEnd`, as the start of a
  // longer one, whose CR at the end may yet be the first half of a CR LF.
  TLineBreak Verdict(bool atEnd = true) const noexcept;
  // Whether the text has ended at its 0: what follows counts for nothing.
  bool Ended() const noexcept { return m_ended; }

 private:
  void TakeUtf16(std::string_view bytes) noexcept;

  TByteForm m_form;
  TLineBreakCounts m_counts;
  bool m_crPending = false;
  bool m_ended = false;  // at the 0 that ends the text
  std::optional<char> m_halfUnit;
};

// Judges the text of the regular file open at `fd` from `from` to its end, read once more
// (the descriptor's offset does not move). Throws EReadError "Stream read error" when a read
// fails.
TLineBreak JudgeLineBreaksOfFile(int fd, std::uint64_t from, TByteForm form);

}  // namespace vellumtrim
