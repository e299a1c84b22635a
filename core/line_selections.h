#pragma once

#include <cstdint>
#include <string_view>

namespace vellumtrim {

// Which lines the selection operations keep: the one copy of each rule, made into the
// operation's stage by its catalogue row (operation_catalogue.h).

// KeepLinesContaining's rule: whether line holds marker, byte for byte. For a non-empty
// marker; an empty one makes the operation change nothing.
bool LineHasMarker(std::string_view line, std::string_view marker) noexcept;

// DeleteBlankLines's rule: whether line is empty or holds only spaces and tabs.
bool IsBlankLine(std::string_view line) noexcept;

// DeleteEveryNthLine's rule, decided line by line in order, for a list or for a stream that
// does not know in advance how many lines will come. The lines deleted are, in the
// numbering before the run (0-based), M, M + N, M + 2N, ... (the position s = M - 1 walks
// on by N - 1 after each deletion), N being the value of stepText and M that of startText.
// The texts are held as views and must outlive the walk.
class TEveryNthLineWalk final {
 public:
  TEveryNthLineWalk(std::string_view stepText, std::string_view startText) noexcept
      : m_stepText(stepText), m_startText(startText) {}

  // Whether a pass runs among `count` lines known to be there: all of a list, or those a
  // stream has shown so far, asked again with a growing count until it answers true. From
  // two lines on, startText is converted (unless either text is empty: then M = 1); when a
  // pass runs, stepText is converted and checked, all before the first deletion. Throws
  // EConvertError for a text that does not convert, ERangeError for N below 1 or for N = 1
  // with M below 0 (the deletions would never end).
  bool Start(int64_t count);

  // An answer of false for two lines or more means that every line below that count stays,
  // whatever follows; for one line it means nothing about that line yet.
  //
  // After Start has answered true: whether the line at index stays. Asked with indices
  // that grow, each once; the lines that Start's false answers let stay may be skipped.
  bool Keeps(int64_t index) noexcept {
    if (index != m_next) return true;
    m_next += m_step;
    return false;
  }

  // Whether some count of lines could still make Start throw, up to the most lines there can
  // be (SetMostLines).
  bool MayFail() const noexcept;

  // No more than `lines` lines will come (a file of that many bytes holds no more): a pass
  // that could only start past them cannot fail.
  void SetMostLines(int64_t lines) noexcept { m_mostLines = lines; }

 private:
  std::string_view m_stepText;
  std::string_view m_startText;
  int64_t m_mostLines = INT64_MAX;
  bool m_positionKnown = false;
  int64_t m_position = 0;  // s: the line after which the next deletion falls
  int64_t m_step = 0;
  int64_t m_next = 0;  // the index of the next line to delete
};

}  // namespace vellumtrim
