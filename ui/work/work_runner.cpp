/*
 * Runs a work function on its own thread while a nested event loop keeps the calling thread
 * handling events. The worker binds the progress object that the dialog, the timers and a cancel
 * share, and its last act ends the loop. What it threw is then thrown again to the caller.
 */
#include "ui/work/work_runner.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTimer>
#include <exception>
#include <thread>

#include "core/work_progress.h"
#include "ui/work/input_blocker.h"
#include "ui/work/work_progress_dialog.h"

namespace vellumtrim {
namespace {

constexpr int kRefreshMs = 100;

}  // namespace

TWorkRunner::TWorkRunner(QWidget& window) : m_window(window) {}

TWorkRunner::~TWorkRunner() = default;

void TWorkRunner::OpenDialog() {
  if (!Busy() || m_dialog) return;
  m_dialog = std::make_unique<TWorkProgressDialog>(m_window, m_label, *m_progress);
  m_blocker->LetThrough(m_dialog.get());
  m_dialog->show();
  // The keyboard goes to the dialog, so that Escape and Space reach it at once.
  m_dialog->activateWindow();
}

void TWorkRunner::Cancel() {
  if (!Busy()) return;
  m_progress->Cancel();
  if (m_dialog) m_dialog->Refresh();
}

void TWorkRunner::Run(const QString& label, const std::function<void()>& work) {
  // The nested loop below can lead back here, so a second call leaves before it touches the
  // running work's members.
  if (Busy()) throw TWorkCancelled();
  TWorkProgress progress;
  TInputBlocker blocker;
  m_label = label;
  m_progress = &progress;
  m_blocker = &blocker;
  blocker.OnEscape([this] { Cancel(); });
  // Declared after progress and blocker, so it runs before they die, also on a throw; the dialog
  // goes first because it refers to the progress.
  struct TEnd {
    TWorkRunner& runner;
    ~TEnd() {
      runner.m_dialog.reset();
      runner.m_blocker = nullptr;
      runner.m_progress = nullptr;
    }
  } end{*this};

  QTimer opening;
  opening.setSingleShot(true);
  connect(&opening, &QTimer::timeout, this, &TWorkRunner::OpenDialog);
  opening.start(kDialogDelayMs);
  QTimer refreshing;
  connect(&refreshing, &QTimer::timeout, this, [this] {
    if (m_dialog) m_dialog->Refresh();
  });
  refreshing.start(kRefreshMs);

  if (m_script) {
    progress.SetReportHook([this] {
      QSemaphore scripted;
      QMetaObject::invokeMethod(
          this,
          [this, &scripted] {
            if (m_dialog) m_dialog->Refresh();
            m_script();
            scripted.release();
          },
          Qt::QueuedConnection);
      scripted.acquire();
    });
  }

  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    {
      TWorkProgressScope scope(progress);
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
    }
    // Queued, so that work ending before exec() starts still ends the loop; a direct quit would be
    // lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // After the join, the worker's write to error is complete and visible here.
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace vellumtrim
