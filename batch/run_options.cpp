/*
 * Turns batch command-line arguments into fields of TRunOptions and works out the default memory
 * limit. TakeRunOption looks at one argument per call and moves the caller's index only when the
 * option has a value. A --memory value goes through ParseMemorySize, whose exception passes
 * straight to the caller.
 */
#include "batch/run_options.h"

#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace vellumtrim {

bool TakeRunOption(int argc, char** argv, int& i, TRunOptions& options) {
  const std::string_view argument = argv[i];
  if (argument == "--in-place") {
    options.inPlace = true;
  } else if (argument == "--progress") {
    options.progress = TProgressMode::Always;
  } else if (argument == "--no-progress") {
    options.progress = TProgressMode::Never;
  } else if (argument == "--jobs") {
    if (i + 1 >= argc) throw std::invalid_argument("option --jobs needs an argument");
    const std::string_view count = argv[++i];
    unsigned jobs = 0;
    for (const char c : count) {
      // The bound is tested before multiplying, so jobs cannot wrap: "12345" leaves the loop as
      // 12345 and is refused below, while "123456" is reset to 0 at its sixth digit. An empty
      // argument also stays 0.
      if (c < '0' || c > '9' || jobs > 9999) {
        jobs = 0;
        break;
      }
      jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (jobs == 0 || jobs > 9999) {
      throw std::invalid_argument("--jobs takes a number from 1 to 9999, not '" +
                                  std::string(count) + "'");
    }
    options.jobs = jobs;
  } else if (argument == "--memory") {
    if (i + 1 >= argc) throw std::invalid_argument("option --memory needs an argument");
    options.memory = ParseMemorySize(argv[++i]);
  } else {
    return false;
  }
  return true;
}

std::size_t ParseMemorySize(std::string_view text) {
  const auto wrong = [text] {
    return std::invalid_argument("--memory takes a size of at least 1M, such as 128M or 2G, not '" +
                                 std::string(text) + "'");
  };
  std::size_t digits = 0;
  uint64_t value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Tested before each further digit, this keeps value below 2^54, so the multiplication cannot
    // overflow.
    if (value > (uint64_t{1} << 50)) throw wrong();
    value = value * 10 + static_cast<uint64_t>(text[digits++] - '0');
  }
  const std::string_view unit = text.substr(digits);
  int shift = -1;
  if (unit.empty()) shift = 0;
  if (unit == "K" || unit == "k") shift = 10;
  if (unit == "M" || unit == "m") shift = 20;
  if (unit == "G" || unit == "g") shift = 30;
  // The limit shrinks as the unit grows, so the shifted size is at most 2^60: "2G" becomes 2 <<
  // 30. A suffix such as "MB" leaves shift at -1.
  if (digits == 0 || shift < 0 || value > (uint64_t{1} << (60 - shift))) throw wrong();
  value <<= shift;
  if (value < (uint64_t{1} << 20)) throw wrong();
  return static_cast<std::size_t>(value);
}

std::size_t DefaultHeldMemory() noexcept {
  // The machine's memory does not change during a run, which asks for it for every file.
  static const std::size_t held = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for what it cannot tell; 1 GiB then serves as the default.
    if (pages <= 0 || pageSize <= 0) return std::size_t{1} << 30;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4;
  }();
  return held;
}

}  // namespace vellumtrim
