#include "core/line_selections.h"

#include <optional>

#include "core/count_conversion.h"
#include "core/errors.h"
#include "core/marker_search.h"

namespace vellumtrim {

bool LineHasMarker(std::string_view line, std::string_view marker) noexcept {
  return FindMarker(line, marker) != std::string_view::npos;
}

bool IsBlankLine(std::string_view line) noexcept {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool TEveryNthLineWalk::Start(int64_t count) {
  // Below two lines no pass runs, whatever the texts, and neither text is converted.
  if (count < 2) return false;
  if (!m_positionKnown) {
    m_position =
        m_stepText.empty() || m_startText.empty() ? 0 : int64_t{ParseCount(m_startText)} - 1;
    m_positionKnown = true;
  }
  if (m_position >= count - 1) return false;  // M + 1 lies past the lines so far

  // A pass runs. Its step is converted and checked before the first deletion, so that a
  // run that fails has changed nothing. Held in 64 bits, the position cannot wrap around.
  const int64_t step = ParseCount(m_stepText);
  if (step <= 0) {
    throw ERangeError("Удалить каждую N-ю строку: N должно быть не меньше 1, а задано " +
                          FormatCount(static_cast<int32_t>(step)),
                      TMessageEncoding::Utf8);
  }
  if (step == 1 && m_position + 1 < 0) {
    throw ERangeError(
        "Удалить каждую 1-ю строку, начиная с M-й: M должно быть не меньше 0, а задано " +
            FormatCount(static_cast<int32_t>(m_position + 1)),
        TMessageEncoding::Utf8);
  }
  m_step = step;
  // Passes at a position below -1 delete nothing and only move it on by N - 1: skip them.
  // After j deletions the position is next - 1 + j(N - 1) in a list j lines shorter, so the
  // lines deleted are those at next, next + N, next + 2N, ... in the original numbering.
  m_next = m_position + 1;
  if (m_next < 0) m_next += (-m_next + step - 2) / (step - 1) * (step - 1);
  return true;
}

bool TEveryNthLineWalk::MayFail() const noexcept {
  if (m_step > 0) return false;       // started: everything is converted and checked
  if (m_mostLines < 2) return false;  // no pass runs, and nothing is converted
  // The position as Start finds it; a start that does not convert fails at the second line.
  int64_t position = 0;
  if (!m_stepText.empty() && !m_startText.empty()) {
    const std::optional<int32_t> start = TryParseCount(m_startText);
    if (!start) return true;
    position = int64_t{*start} - 1;
  }
  if (position >= m_mostLines - 1) return false;  // M + 1 lies past every line there can be
  const std::optional<int32_t> step = TryParseCount(m_stepText);
  return !step || *step < 1 || (*step == 1 && position + 1 < 0);
}

}  // namespace vellumtrim
