/*
 * Counts on one thread of its own and shows the progress on the window's thread. Start leaves a
 * job in m_waiting, CountJobs moves it to m_running and counts into the job's atomics, and Refresh
 * reads them from the same job through m_shown. m_mutex guards the waiting and running jobs and
 * m_quit, while m_shown and m_show are used by the window's thread alone. m_changed wakes the
 * thread for a job and wakes Stop once a job has ended.
 */
#include "ui/work/match_counter.h"

#include <QLocale>
#include <atomic>

#include "core/line_list.h"
#include "text/error_text.h"
#include "text/messages.h"

namespace vellumtrim {

struct TMatchCounter::TJob {
  std::shared_ptr<const TLineMatcher> matcher;
  TLineList::TLineWeight weight;
  TLineList::TMatchCount count;
  std::size_t total = 0;
  std::atomic<bool> done{false};
  QString error;  // written before done is set
};

TMatchCounter::TMatchCounter(const TShownLines& lines)
    : m_lines(lines), m_thread([this] { CountJobs(); }) {
  m_ticks.setInterval(kShowEveryMs);
  connect(&m_ticks, &QTimer::timeout, this, &TMatchCounter::Refresh);
}

TMatchCounter::~TMatchCounter() {
  {
    const std::lock_guard lock(m_mutex);
    StopJobsLocked();
    m_quit = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void TMatchCounter::StopJobsLocked() {
  // Only a request: the job stays in m_running until CountJobs lets go of it. A waiting job is
  // dropped uncounted and never becomes done, so each caller also replaces or clears m_shown.
  if (m_running) m_running->count.stop = true;
  m_waiting.reset();
}

void TMatchCounter::Start(std::shared_ptr<const TLineMatcher> matcher, TShow show,
                          TLineList::TLineWeight weight) {
  auto job = std::make_shared<TJob>();
  job->matcher = std::move(matcher);
  job->weight = std::move(weight);
  job->total = static_cast<std::size_t>(m_lines.LineCount());
  {
    const std::lock_guard lock(m_mutex);
    StopJobsLocked();
    // At most one job waits: with "a" being counted, starting "ab" and then "abc" leaves only
    // "abc" to count next.
    m_waiting = job;
  }
  m_changed.notify_all();
  m_shown = std::move(job);
  m_show = std::move(show);
  m_ticks.start();
}

void TMatchCounter::ShowWithoutCount(const TFigure& figure, const TShow& show) {
  {
    const std::lock_guard lock(m_mutex);
    StopJobsLocked();
  }
  m_shown.reset();
  m_show = nullptr;
  m_ticks.stop();
  show(figure);
}

void TMatchCounter::Stop() {
  std::unique_lock lock(m_mutex);
  StopJobsLocked();
  // Cannot deadlock with the counting thread, which only queues its Refresh and never waits for
  // this one.
  m_changed.wait(lock, [this] { return !m_running; });
  m_shown.reset();
  m_show = nullptr;
  m_ticks.stop();
}

void TMatchCounter::CountJobs() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_quit || m_waiting; });
    if (m_quit) return;
    m_running = std::move(m_waiting);
    // A reference of its own, so that the job can be read without the lock, which is released so
    // that Start and Stop can get in during a count.
    const std::shared_ptr<TJob> job = m_running;
    lock.unlock();
    try {
      m_lines.CountLinesMatching(*job->matcher, job->count, job->weight);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it becomes the
      // figure's text.
      job->error = ErrorBoxMessage(std::current_exception());
    }
    job->done = true;
    // Shown at once rather than at the next tick; a call still queued when the counter goes
    // goes with it.
    QMetaObject::invokeMethod(this, &TMatchCounter::Refresh, Qt::QueuedConnection);
    lock.lock();
    m_running.reset();
    m_changed.notify_all();
  }
}

void TMatchCounter::Refresh() {
  if (!m_shown || !m_show) return;
  TFigure figure;
  // Read before the counts: once it is true, the counts read after it are final. Read last, it
  // could mark an older count as final.
  figure.done = m_shown->done.load();
  figure.matched = m_shown->count.matched.load(std::memory_order_relaxed);
  figure.searched = m_shown->count.searched.load(std::memory_order_relaxed);
  figure.total = m_shown->total;
  if (figure.done) {
    figure.error = m_shown->error;
    // Lets the final figure be shown once: a tick or queued call that follows finds no job.
    m_shown.reset();
    m_ticks.stop();
  } else if (figure.searched == 0) {
    return;  // no figure yet that says anything
  }
  // The shown job's show may start another count: called last.
  const TShow show = m_show;
  // Called through a copy, since a Start inside it replaces m_show while it is still running.
  show(figure);
}

namespace {

// Digits in groups, as Russian writes them.
QString Grouped(std::size_t figure) {
  return QLocale(QLocale::Russian, QLocale::Russia).toString(static_cast<qulonglong>(figure));
}

int PerCentSearched(const TMatchCounter::TFigure& figure) {
  // Rounds down, so 199 of 200 gives 99, and 100 appears only when all are searched; an empty list
  // gives 0 instead of a division by zero.
  return figure.total == 0 ? 0 : static_cast<int>(figure.searched * 100 / figure.total);
}

}  // namespace

QString FigureText(const QString& head, const TMatchCounter::TFigure& figure) {
  if (!figure.error.isEmpty()) return figure.error;
  const QString found = Grouped(figure.matched);
  const QString total = Grouped(figure.total);
  if (figure.done) return messages::CountedLines(head, found, total);
  return messages::CountingLines(head, found, total, PerCentSearched(figure));
}

QString MadeLinesFigureText(const QString& head, const TMatchCounter::TFigure& figure) {
  if (!figure.error.isEmpty()) return figure.error;
  const QString found = Grouped(figure.matched);
  if (figure.done) return messages::CountedMadeLines(head, found);
  // The share comes from the lines searched, as weights can take the found count above the total.
  return messages::CountingMadeLines(head, found, PerCentSearched(figure));
}

}  // namespace vellumtrim
