#include "batch/progress_line.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <system_error>

namespace vellumtrim {
namespace {

std::string Size(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

std::string Duration(double seconds) {
  const auto whole = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600,
                  whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
  }
  return text;
}

void Write(std::string_view text) {
  // Standard error is unbuffered: one write keeps the line whole.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string ProgressText(const TProgressCounts& counts, double seconds) {
  std::string text = Size(counts.bytesDone);
  if (counts.bytesTotal) {
    const uint64_t total = *counts.bytesTotal;
    const uint64_t done = counts.bytesDone < total ? counts.bytesDone : total;
    text = Size(done) + " of " + Size(total) + " (" +
           std::to_string(total == 0 ? 100 : done * 100 / total) + " %)";
  }
  if (counts.filesTotal > 0) {
    text += ", " + std::to_string(counts.filesDone) + " of " + std::to_string(counts.filesTotal) +
            " files";
  }
  if (seconds >= 1 && counts.bytesDone > 0) {
    const double rate = static_cast<double>(counts.bytesDone) / seconds;
    text += ", " + Size(static_cast<uint64_t>(rate)) + "/s";
    if (counts.bytesTotal && *counts.bytesTotal > counts.bytesDone) {
      text += ", " + Duration(static_cast<double>(*counts.bytesTotal - counts.bytesDone) / rate) +
              " left";
    }
  }
  return text;
}

TProgressLine::TProgressLine(TProgressMode mode, std::function<TProgressCounts()> counts)
    : m_shown(mode == TProgressMode::Always ||
              (mode == TProgressMode::OnTerminal && isatty(STDERR_FILENO) == 1)),
      m_forced(mode == TProgressMode::Always),
      m_counts(std::move(counts)) {
  if (!m_shown) return;
  try {
    m_thread = std::thread([this] { Follow(); });
  } catch (const std::system_error&) {
    // No thread to be had: the run goes on without its progress.
  }
}

TProgressLine::~TProgressLine() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_stopped.notify_all();
  m_thread.join();
  Wipe();
}

void TProgressLine::Print(std::string_view message) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  Wipe();
  Write(message);
}

void TProgressLine::Wipe() {
  if (!m_drawn) return;
  // Back to the line's start and clear to its end.
  Write("\r\033[K");
  m_drawn = false;
}

void TProgressLine::Draw(const std::string& text) {
  Write("\r" + text + "\033[K");
  m_drawn = true;
}

void TProgressLine::Follow() {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto first = m_start + (m_forced ? std::chrono::milliseconds(0) : kFirstShownAfter);
  if (m_stopped.wait_until(lock, first, [this] { return m_stop; })) return;
  do {
    lock.unlock();
    const TProgressCounts counts = m_counts();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const std::string text = ProgressText(counts, seconds);
    lock.lock();
    if (m_stop) return;
    Draw(text);
  } while (!m_stopped.wait_for(lock, kRedrawEvery, [this] { return m_stop; }));
}

}  // namespace vellumtrim
