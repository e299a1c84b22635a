#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/line_matcher.h"
#include "ui/list/shown_lines.h"

namespace vellumtrim {

// Counts the shown lines that a matcher matches (or what they count for), off the window's
// thread, one count at a time, for a dialog that tells what its choice would do as the user
// types: a new count stops the one before, and the window never waits for one. The counts read the
// lines, which must not change while one runs: whoever changes them first calls Stop.
class TMatchCounter final : public QObject {
  Q_OBJECT

 public:
  // What a count has come to: the lines found among those searched so far, of all.
  struct TFigure {
    std::size_t matched = 0;
    std::size_t searched = 0;
    std::size_t total = 0;
    bool done = false;
    QString error;  // when the count failed (the pattern's limits, memory): why
  };
  using TShow = std::function<void(const TFigure&)>;

  // Ticks of the figure shown while a count runs.
  static constexpr int kShowEveryMs = 50;

  explicit TMatchCounter(const TShownLines& lines);
  ~TMatchCounter() override;

  // Starts counting the lines the matcher matches, each for what `weight` gives, if any.
  // `show` is told the figure on the window's thread at every tick while it counts, and once
  // more when it is done, until the next Start or Stop.
  void Start(std::shared_ptr<const TLineMatcher> matcher, TShow show,
             TLineList::TLineWeight weight = {});
  // Shows `figure` in place of a count: stops the one that runs, as Start does.
  void ShowWithoutCount(const TFigure& figure, const TShow& show);
  // Stops the count that runs and waits until it has let go of the lines; nothing more is shown.
  void Stop();

 private:
  struct TJob;
  void CountJobs();
  void Refresh();
  // Under m_mutex: asks the count that runs, and one waiting, to stop.
  void StopJobsLocked();

  const TShownLines& m_lines;
  QTimer m_ticks;
  std::shared_ptr<TJob> m_shown;  // the window's thread's: whose figure goes to m_show
  TShow m_show;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::shared_ptr<TJob> m_waiting;  // the next to count
  std::shared_ptr<TJob> m_running;
  bool m_quit = false;
  std::thread m_thread;  // last: it uses all of the above
};

// The figure as a dialog shows it, after `head` ("Останется строк"): the count of the lines
// of all, or the error.
QString FigureText(const QString& head, const TMatchCounter::TFigure& figure);
// The same for a count of the lines a change would make ("Получится строк"), which is no
// share of the lines there are.
QString MadeLinesFigureText(const QString& head, const TMatchCounter::TFigure& figure);

}  // namespace vellumtrim
