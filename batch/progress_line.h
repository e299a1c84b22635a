#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vellumtrim {

// --progress, --no-progress, or neither: shown when standard error is a terminal.
enum class TProgressMode { OnTerminal, Always, Never };

// How far a run has come.
struct TProgressCounts {
  uint64_t bytesDone = 0;
  std::optional<uint64_t> bytesTotal;  // none when the input has no size (a pipe)
  std::size_t filesDone = 0;
  std::size_t filesTotal = 0;  // 0 for a run over one INPUT
};

// "1.5 MiB of 20.0 MiB (7 %), 3 of 40 files, 2.0 MiB/s, 0:09 left": the counts after
// `seconds` of work. The rate and the time left need a second of work and some bytes done.
std::string ProgressText(const TProgressCounts& counts, double seconds);

// One line on standard error that a long run updates in place. It first shows once the run
// has taken kFirstShownAfter (at once when forced), then every kRedrawEvery, and is wiped
// when the run ends, so that what the terminal held before is all that stays. When standard
// error is no terminal, nothing is written unless forced.
class TProgressLine final {
 public:
  static constexpr std::chrono::milliseconds kFirstShownAfter{1000};
  static constexpr std::chrono::milliseconds kRedrawEvery{200};

  // counts is asked from the line's own thread while the run goes on, and must be safe there.
  TProgressLine(TProgressMode mode, std::function<TProgressCounts()> counts);
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;
  // Wipes the line.
  ~TProgressLine();

  // Writes a message of the run's (a whole line, with its "\n") to standard error, above the
  // progress line; from any thread.
  void Print(std::string_view message);

  // Whether the line shows at all: else nobody asks how far the run has come.
  bool Shown() const noexcept { return m_shown; }

 private:
  void Draw(const std::string& text);
  void Wipe();
  void Follow();

  const bool m_shown;
  const bool m_forced;
  std::function<TProgressCounts()> m_counts;
  const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  std::mutex m_mutex;
  std::condition_variable m_stopped;
  bool m_stop = false;
  bool m_drawn = false;
  std::thread m_thread;
};

}  // namespace vellumtrim
