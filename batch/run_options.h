#pragma once

#include <stdexcept>
#include <string>

#include "batch/progress_line.h"

namespace vellumtrim {

// How a batch run goes over its files, beside what it does to their lines.
struct TRunOptions {
  bool inPlace = false;
  unsigned jobs = 0;  // 0: not given
  TProgressMode progress = TProgressMode::OnTerminal;
};

// Takes argv[i] when it is one of --in-place, --jobs N, --progress and --no-progress, with N
// from argv[i + 1] (i then moves past it). False when argv[i] is another argument. Throws
// std::invalid_argument with the problem for a missing or wrong N.
bool TakeRunOption(int argc, char** argv, int& i, TRunOptions& options);

}  // namespace vellumtrim
