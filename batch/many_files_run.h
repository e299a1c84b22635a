#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/progress_line.h"
#include "batch/streamed_run.h"

namespace vellumtrim {

// The number of cores this process may run on: the default of --jobs.
unsigned DefaultJobs() noexcept;

// How the edit of one file ended: failed with its message, or done, with the warning of its
// save (empty mostly).
struct TFileOutcome {
  bool failed = false;
  std::string message;
};

// The edit of one file, on a thread of its own. It tells readingFrom what it reads, for the
// progress line. It must not throw.
using TEditFile =
    std::function<TFileOutcome(const std::string& file, const TReadingFrom& readingFrom)>;

// Edits every file of `files`, `jobs` of them at once, each on its own: one that fails does
// not stop the others. Names that reach one file (the same device and inode, links followed,
// as they stand before the run) are edited one after another, in the order given, so that the
// result does not depend on `jobs`. Each failure is written to standard error as one line,
// "<program>: <message>", and each warning as "<program>: warning: <message>" (the file named
// first when the message does not name it), in the order of `files`, as soon as every file
// before it is done. The progress line shows the bytes and the files done. Returns the number
// of files that failed.
std::size_t EditFiles(const std::vector<std::string>& files, unsigned jobs, const TEditFile& edit,
                      TProgressMode progress, const std::string& program);

}  // namespace vellumtrim
