#include "batch/many_files_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/read_position.h"
#include "core/available_cores.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// The files' results and the messages of those done, written in the files' order.
class TResults final {
 public:
  TResults(const std::vector<std::string>& files, const std::string& program, TProgressLine& line)
      : m_files(files), m_program(program), m_line(line), m_results(files.size()) {}

  void Done(std::size_t index, TFileOutcome outcome) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_results[index].emplace(std::move(outcome));
    for (; m_nextWritten < m_results.size() && m_results[m_nextWritten]; ++m_nextWritten) {
      const TFileOutcome& done = *m_results[m_nextWritten];
      if (done.failed) ++m_failures;
      if (done.message.empty()) continue;
      const std::string& file = m_files[m_nextWritten];
      const bool namesFile = done.message.find(file) != std::string::npos;
      m_line.Print(m_program + ": " + (done.failed ? "" : "warning: ") +
                   (namesFile ? "" : file + ": ") + done.message + "\n");
    }
  }

  std::size_t Failures() const { return m_failures; }

 private:
  const std::vector<std::string>& m_files;
  const std::string& m_program;
  TProgressLine& m_line;
  std::mutex m_mutex;
  // Per file: not done yet, or how it ended.
  std::vector<std::optional<TFileOutcome>> m_results;
  std::size_t m_nextWritten = 0;
  std::size_t m_failures = 0;
};

constexpr std::size_t kNoFile = SIZE_MAX;

// The order in which the threads take the files. Names that reach one file (the same device
// and inode, links followed) are one unit, its names edited one after another in the order
// given, as a single thread would: two threads would each read the old text, and the save
// that came last would drop the other's edit. Each name also has its regular file's size,
// which the progress counts in.
struct TFileOrder {
  // The first name of each file, in the order given: what a thread takes next.
  std::vector<std::size_t> firstNames;
  // Per name: the next name of the same file, edited by the same thread after it, or kNoFile.
  std::vector<std::size_t> nextName;
  // Per name: whether a name before it reaches the same file, whose save must be in place
  // before this one is read.
  std::vector<bool> laterName;
  std::vector<uint64_t> sizes;
  uint64_t totalBytes = 0;
};

// Each name is looked up even for one thread, which edits them in the order given: a save
// that waits in the group must be committed before another name of its file is read.
TFileOrder OrderOf(const std::vector<std::string>& files, bool oneAtATime) {
  TFileOrder order;
  order.nextName.assign(files.size(), kNoFile);
  order.laterName.assign(files.size(), false);
  order.sizes.assign(files.size(), 0);
  // Per file seen: its last name so far.
  std::map<std::pair<dev_t, ino_t>, std::size_t> lastNames;
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat status {};
    if (stat(files[i].c_str(), &status) != 0) {
      order.firstNames.push_back(i);  // a name of nothing: its run fails on its own
      continue;
    }
    if (S_ISREG(status.st_mode)) order.sizes[i] = static_cast<uint64_t>(status.st_size);
    order.totalBytes += order.sizes[i];
    const auto [lastName, isNew] = lastNames.try_emplace({status.st_dev, status.st_ino}, i);
    order.laterName[i] = !isNew;
    if (isNew || oneAtATime) {
      order.firstNames.push_back(i);
    } else {
      order.nextName[lastName->second] = i;
    }
    lastName->second = i;
  }
  return order;
}

constexpr std::size_t kDescriptorsOfTheRun = 64;
constexpr std::size_t kDescriptorsOfAnEdit = 16;

// Each save a group holds keeps its descriptor open until the commit: the groups of every
// worker, beside what each edit opens meanwhile, stay within the process's limit.
std::size_t GroupFilesFor(std::size_t workers) {
  rlimit limit{};
  const std::size_t descriptors = getrlimit(RLIMIT_NOFILE, &limit) != 0 ? 1024
                                  : limit.rlim_cur == RLIM_INFINITY     ? SIZE_MAX
                                                                        : limit.rlim_cur;
  const std::size_t taken = kDescriptorsOfTheRun + workers * kDescriptorsOfAnEdit;
  const std::size_t left = descriptors > taken ? (descriptors - taken) / workers : 0;
  return std::clamp<std::size_t>(left, 1, kGroupFiles);
}

// Grows the process's table of descriptors to hold `descriptors` while the process has one
// thread: grown later, under the workers, each growth waits for every core to pass a quiet
// point (an RCU grace period), which stalled the workers on the thousands of small files whose
// saves the groups hold open (measured on 2,000 files of 4 KiB on six cores).
void GrowDescriptorTable(std::size_t descriptors) {
  const TFileDescriptor any(open("/", O_PATH | O_CLOEXEC));
  if (any.Get() < 0 || descriptors > static_cast<std::size_t>(INT_MAX)) return;
  const TFileDescriptor last(fcntl(any.Get(), F_DUPFD_CLOEXEC, static_cast<int>(descriptors) - 1));
}

}  // namespace

unsigned DefaultJobs() noexcept { return AvailableCores(); }

std::size_t EditFiles(const std::vector<std::string>& files, unsigned jobs, const TEditFile& edit,
                      const TGroupedOutcome& grouped, TProgressMode progress,
                      const std::string& program) {
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, files.size()));
  const std::size_t groupFiles = GroupFilesFor(workers);
  // Before any thread of the run starts, the progress line's too.
  if (workers > 1) {
    GrowDescriptorTable(kDescriptorsOfTheRun + workers * (groupFiles + kDescriptorsOfAnEdit));
  }
  const TFileOrder order = OrderOf(files, workers == 1);
  std::vector<TReadPosition> positions(workers);
  std::atomic<uint64_t> bytesOfFilesDone{0};
  std::atomic<std::size_t> filesDone{0};
  TProgressLine line(progress, [&] {
    TProgressCounts counts;
    counts.bytesDone = bytesOfFilesDone.load();
    for (const TReadPosition& position : positions) counts.bytesDone += position.BytesRead();
    counts.bytesTotal = order.totalBytes;
    counts.filesDone = filesDone.load();
    counts.filesTotal = files.size();
    return counts;
  });
  TResults results(files, program, line);
  std::atomic<std::size_t> nextFile{0};
  const auto finished = [&](std::size_t i, TFileOutcome outcome) {
    bytesOfFilesDone += order.sizes[i];
    ++filesDone;
    results.Done(i, std::move(outcome));
  };
  const auto work = [&](TReadPosition& position) {
    TSaveGroup group;
    std::vector<std::size_t> inGroup;  // the files whose saves the group holds, in its order
    const auto commit = [&] {
      if (inGroup.empty()) return;
      const std::vector<TSaveGroup::TResult> ended = group.Commit();
      for (std::size_t n = 0; n < inGroup.size(); ++n) finished(inGroup[n], grouped(ended[n]));
      inGroup.clear();
    };
    const TReadingFrom readingFrom =
        line.Shown() ? TReadingFrom([&position](int fd) { position.ReadingFrom(fd); })
                     : TReadingFrom();
    for (std::size_t k = nextFile++; k < order.firstNames.size(); k = nextFile++) {
      for (std::size_t i = order.firstNames[k]; i != kNoFile; i = order.nextName[i]) {
        // A later name of a file must find the text the name before it saved.
        if (order.laterName[i]) commit();
        const std::size_t held = group.Files();
        TFileOutcome outcome = edit(files[i], readingFrom, group);
        position.Done();
        if (group.Files() > held) {
          inGroup.push_back(i);
        } else {
          finished(i, std::move(outcome));
        }
        if (group.Files() >= groupFiles || group.Bytes() >= kGroupBytes) commit();
      }
    }
    commit();
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < workers; ++k) {
    try {
      threads.emplace_back(work, std::ref(positions[k]));
    } catch (const std::system_error&) {
      break;  // fewer at once, then
    }
  }
  work(positions[0]);
  for (std::thread& thread : threads) thread.join();
  return results.Failures();
}

}  // namespace vellumtrim
