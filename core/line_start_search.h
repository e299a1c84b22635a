#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumtrim {

// What the user has typed to find a line by how it begins: for each typed character, the byte
// forms that count as it (its upper and lower case, in the list's encoding).
class TTypedStart final {
 public:
  // Adds the next character; a character without any form begins no line.
  void AddCharacter(std::vector<std::string> forms) { m_characters.push_back(std::move(forms)); }
  bool Empty() const noexcept { return m_characters.empty(); }
  // Whether `line` begins with one form of each character, in order.
  bool Begins(std::string_view line) const;

 private:
  std::vector<std::vector<std::string>> m_characters;
};

// How many lines the search looks at between two looks at the clock.
inline constexpr int32_t kLinesBetweenClockLooks = 4096;

// The first line from `from` on, wrapping round to 0 and on up to the line before `from`,
// that `typed` begins, or nothing when no line does or `deadline` passes first (then the
// lines looked at are those the search came to, at least kLinesBetweenClockLooks of them). The
// clock is looked at only between runs of lines, so the search costs at most one run past the
// deadline. `lines` gives LineCount() and LineAt(index), as TLineList does.
template <typename Lines>
std::optional<int32_t> FindLineBeginningWith(const Lines& lines, const TTypedStart& typed,
                                             int32_t from,
                                             std::chrono::steady_clock::time_point deadline) {
  const int32_t count = lines.LineCount();
  if (count == 0 || typed.Empty()) return std::nullopt;
  if (from < 0 || from >= count) from = 0;
  int32_t index = from;
  for (int32_t looked = 0; looked < count; ++looked) {
    if (looked > 0 && looked % kLinesBetweenClockLooks == 0 &&
        std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    if (typed.Begins(lines.LineAt(index))) return index;
    if (++index == count) index = 0;
  }
  return std::nullopt;
}

}  // namespace vellumtrim
