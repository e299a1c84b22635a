#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/progress_line.h"
#include "batch/streamed_run.h"
#include "files/save_group.h"

namespace vellumtrim {

// The number of cores this process may run on: the default of --jobs.
unsigned DefaultJobs() noexcept;

// How the edit of one file ended: failed with its message, or done, with the warning of its
// save (empty mostly).
struct TFileOutcome {
  bool failed = false;
  std::string message;
};

// The edit of one file, on the thread of the worker that took it. It tells readingFrom what
// it reads, for the progress line (an empty one when no line is shown), and may hand its save
// to the worker's group (RunStreamed), whose commit then tells how the file ended: what it
// returns then does not count. It must not throw.
using TEditFile = std::function<TFileOutcome(const std::string& file,
                                             const TReadingFrom& readingFrom, TSaveGroup& group)>;
// How a file whose save went to a group ended, from the group's result. It must not throw.
using TGroupedOutcome = std::function<TFileOutcome(const TSaveGroup::TResult& result)>;

// Edits every file of `files`, `jobs` of them at once, each on its own: one that fails does
// not stop the others. Each worker gathers the saves by rename of the files it edits into a
// group, committed once it holds kGroupFiles files (fewer where the process may open few
// files) or kGroupBytes bytes, before another name of
// a file it saved, and at its end. Names that reach one file (the same device and inode, links
// followed, as they stand before the run) are edited one after another, in the order given, so
// that the result does not depend on `jobs`. Each failure is written to standard error as one
// line, "<program>: <message>", and each warning as "<program>: warning: <message>" (the file
// named first when the message does not name it), in the order of `files`, as soon as every
// file before it is done. The progress line shows the bytes and the files done. Returns the
// number of files that failed.
std::size_t EditFiles(const std::vector<std::string>& files, unsigned jobs, const TEditFile& edit,
                      const TGroupedOutcome& grouped, TProgressMode progress,
                      const std::string& program);

// A group's bounds: enough files that its flush costs little a file, few enough that their
// descriptors and the text that waits unflushed stay small.
inline constexpr std::size_t kGroupFiles = 128;
inline constexpr std::uint64_t kGroupBytes = std::uint64_t{64} << 20;

}  // namespace vellumtrim
