#pragma once

#include <cstdint>
#include <string_view>

namespace vellumtrim {

// Counts what a text that comes in pieces holds, for telling where in it a line stands: its
// line ends by the line file's rules (CR LF, a lone CR and a lone LF each end one line, also
// when a CR ends one piece and its LF starts the next), and the UTF-16 code units its UTF-8
// makes, where it was read from UTF-16.
class TTextCount final {
 public:
  explicit TTextCount(bool countUnits) noexcept : m_countUnits(countUnits) {}
  void Take(std::string_view text) noexcept;
  std::uint64_t LineEnds() const noexcept { return m_lineEnds; }
  std::uint64_t Utf16Units() const noexcept { return m_units; }

 private:
  bool m_countUnits;
  bool m_crBefore = false;  // the last piece ended in CR
  std::uint64_t m_lineEnds = 0;
  std::uint64_t m_units = 0;
};

}  // namespace vellumtrim
