#include "batch/run_options.h"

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
  } else {
    return false;
  }
  return true;
}

}  // namespace vellumtrim
