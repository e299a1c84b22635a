#include "batch/many_files_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/read_position.h"
#include "core/available_cores.h"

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

// The sizes of the regular files among `files`, and their sum: what the progress counts in.
std::vector<uint64_t> FileSizes(const std::vector<std::string>& files, uint64_t& total) {
  std::vector<uint64_t> sizes(files.size());
  total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat status {};
    if (stat(files[i].c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      sizes[i] = static_cast<uint64_t>(status.st_size);
    }
    total += sizes[i];
  }
  return sizes;
}

}  // namespace

unsigned DefaultJobs() noexcept { return AvailableCores(); }

std::size_t EditFiles(const std::vector<std::string>& files, unsigned jobs, const TEditFile& edit,
                      TProgressMode progress, const std::string& program) {
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, files.size()));
  // Sizes are looked up only for a line that may show: 100,000 files cost a pass of stat.
  uint64_t totalBytes = 0;
  const std::vector<uint64_t> sizes = progress == TProgressMode::Never
                                          ? std::vector<uint64_t>(files.size())
                                          : FileSizes(files, totalBytes);
  std::vector<TReadPosition> positions(workers);
  std::atomic<uint64_t> bytesOfFilesDone{0};
  std::atomic<std::size_t> filesDone{0};
  TProgressLine line(progress, [&] {
    TProgressCounts counts;
    counts.bytesDone = bytesOfFilesDone.load();
    for (const TReadPosition& position : positions) counts.bytesDone += position.BytesRead();
    counts.bytesTotal = totalBytes;
    counts.filesDone = filesDone.load();
    counts.filesTotal = files.size();
    return counts;
  });
  TResults results(files, program, line);
  std::atomic<std::size_t> next{0};
  const auto work = [&](TReadPosition& position) {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      TFileOutcome outcome = edit(files[i], [&position](int fd) { position.ReadingFrom(fd); });
      position.Done();
      bytesOfFilesDone += sizes[i];
      ++filesDone;
      results.Done(i, std::move(outcome));
    }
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
