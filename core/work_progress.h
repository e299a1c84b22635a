#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>

namespace vellumtrim {

// Thrown out of long work that the user has stopped. It is no error: nothing is shown for it,
// and whoever started the work keeps things as they were before it.
class TWorkCancelled final : public std::exception {
 public:
  const char* what() const noexcept override { return "work cancelled"; }
};

// How far one piece of long work has come, and the user's wish to stop it. The work's own
// thread reports; any thread may read the share done and ask for a cancel.
class TWorkProgress final {
 public:
  // Work done, as `done` of `total` units. Throws TWorkCancelled when a cancel was asked for
  // and is still allowed. Called by long loops every few thousand units.
  void Report(std::size_t done, std::size_t total);

  // From here on the work changes what a cancel could not take back (the old file of a save).
  // Throws TWorkCancelled when a cancel was asked for before; later cancels are refused.
  void PassPointOfNoReturn();

  // Asks the work to stop at its next report; does nothing once it is past its point of no
  // return.
  void Cancel() noexcept;
  bool CancelAsked() const noexcept { return m_cancelAsked.load(); }
  bool Cancellable() const noexcept { return !m_pastPointOfNoReturn.load(); }

  // The share done, 0 to 1000.
  int PerMille() const noexcept { return m_perMille.load(); }

  // For tests: called on the work's thread at every report, and just past the point of no
  // return, before the cancel is looked at, so that a test can hold the work at a known point.
  void SetReportHook(std::function<void()> hook) { m_reportHook = std::move(hook); }

 private:
  std::atomic<int> m_perMille{0};
  std::atomic<bool> m_cancelAsked{false};
  std::atomic<bool> m_pastPointOfNoReturn{false};
  std::function<void()> m_reportHook;
};

// Makes `progress` the one that the calling thread's long loops report to, while it lives.
class TWorkProgressScope final {
 public:
  explicit TWorkProgressScope(TWorkProgress& progress);
  TWorkProgressScope(const TWorkProgressScope&) = delete;
  TWorkProgressScope& operator=(const TWorkProgressScope&) = delete;
  ~TWorkProgressScope();

 private:
  TWorkProgress* m_previous;
};

// What long loops call: TWorkProgress::Report and PassPointOfNoReturn of the progress bound
// to the calling thread. Without one they do nothing and never throw.
void ReportWorkProgress(std::size_t done, std::size_t total);
void PassPointOfNoReturn();

// How many units a loop does between two reports: often enough for a quick cancel, rarely
// enough to cost nothing.
inline constexpr std::size_t kUnitsPerReport = std::size_t{1} << 16;

}  // namespace vellumtrim
