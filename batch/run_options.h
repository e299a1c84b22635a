#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "batch/progress_line.h"

namespace vellumtrim {

// How a batch run goes over its files, beside what it does to their lines.
struct TRunOptions {
  bool inPlace = false;
  unsigned jobs = 0;  // 0: not given
  // The bytes the operations that need the whole list may hold in memory (--memory SIZE):
  // beyond them, temporary files. 0: not given, DefaultHeldMemory().
  std::size_t memory = 0;
  TProgressMode progress = TProgressMode::OnTerminal;
};

// Takes argv[i] when it is one of --in-place, --jobs N, --memory SIZE, --progress and
// --no-progress, with N or SIZE from argv[i + 1] (i then moves past it). False when argv[i] is
// another argument. Throws std::invalid_argument with the problem for a missing or wrong N or
// SIZE.
bool TakeRunOption(int argc, char** argv, int& i, TRunOptions& options);

// A size as --memory takes it: a number of bytes, or of KiB, MiB, GiB with K, M, G after it
// ("128M", "2G"), at least 1M. Throws std::invalid_argument for another text.
std::size_t ParseMemorySize(std::string_view text);

// A quarter of the machine's memory: the default of --memory.
std::size_t DefaultHeldMemory() noexcept;

}  // namespace vellumtrim
