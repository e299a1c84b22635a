/*
 * Runs one function at a time on a new thread while a local event loop keeps the caller's thread
 * handling events, then rethrows what the function threw. Progress, blocker and dialog are locals
 * of that call, shared by reference with the timers and the script hook.
 */
#include "work_runner.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QTimer>
#include <exception>
#include <memory>
#include <thread>

#include "input_blocker.h"
#include "work_progress.h"
#include "work_progress_dialog.h"

namespace vellumtrim {
namespace {

constexpr int kRefreshMs = 100;

}  // namespace

TWorkRunner::TWorkRunner(QWidget& window) : m_window(window) {}

TWorkRunner::~TWorkRunner() = default;

void TWorkRunner::Run(const QString& label, const std::function<void()>& work) {
  if (m_busy) throw TWorkCancelled();
  m_busy = true;
  // Declared before the other locals and so destroyed after them: busy clears only once the
  // dialog, blocker and progress are gone.
  struct TDone {
    bool& busy;
    ~TDone() { busy = false; }
  } done{m_busy};

  TWorkProgress progress;
  TInputBlocker blocker;
  std::unique_ptr<TWorkProgressDialog> dialog;
  const auto openDialog = [&] {
    // Both the timer and the script hook get here: if a report opens the dialog at 20 ms, the
    // timeout at 500 ms returns at once.
    if (dialog) return;
    dialog = std::make_unique<TWorkProgressDialog>(m_window, label, progress);
    blocker.LetThrough(dialog.get());
    dialog->show();
  };
  QTimer opening;
  opening.setSingleShot(true);
  connect(&opening, &QTimer::timeout, this, openDialog);
  opening.start(kDialogDelayMs);
  QTimer refreshing;
  connect(&refreshing, &QTimer::timeout, this, [&] {
    if (dialog) dialog->Refresh();
  });
  refreshing.start(kRefreshMs);

  if (m_script) {
    progress.SetReportHook([&] {
      QSemaphore scripted;
      QMetaObject::invokeMethod(
          this,
          [&] {
            openDialog();
            dialog->Refresh();
            m_script(*dialog);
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
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace vellumtrim
