#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/progress_line.h"
#include "batch/streamed_run.h"

namespace vellumtrim {

// The number of cores this process may run on: the default of --jobs.
unsigned DefaultJobs() noexcept;

// The edit of one file, on a thread of its own: the message of its failure, or nothing when
// it went well. It tells readingFrom what it reads, for the progress line. It must not throw.
using TEditFile = std::function<std::optional<std::string>(const std::string& file,
                                                           const TReadingFrom& readingFrom)>;

// Edits every file of `files`, `jobs` of them at once, each on its own: one that fails does
// not stop the others. Each failure is written to standard error as one line,
// "<program>: <message>" (the file named first when the message does not name it), in the
// order of `files`, as soon as every file before it is done. The progress line shows the
// bytes and the files done. Returns the number of files that failed.
std::size_t EditFiles(const std::vector<std::string>& files, unsigned jobs, const TEditFile& edit,
                      TProgressMode progress, const std::string& program);

}  // namespace vellumtrim
