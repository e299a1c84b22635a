#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vellumtrim {

class TInputBlocker;
class TWorkProgress;
class TWorkProgressDialog;

// Runs long work on a worker thread while the window keeps painting and takes no other
// command. Work that takes longer than half a second opens a window-modal progress dialog
// (TWorkProgressDialog) whose "Cancel" asks the work to stop; Escape does the same, wherever
// the keyboard focus is and also before the dialog has opened.
class TWorkRunner final : public QObject {
  Q_OBJECT

 public:
  // How long work runs before its progress dialog opens.
  static constexpr int kDialogDelayMs = 500;

  explicit TWorkRunner(QWidget& window);
  ~TWorkRunner() override;

  // Runs `work` on a worker thread, with a fresh TWorkProgress bound to it, and returns once
  // it has ended, throwing what it threw (TWorkCancelled after a cancel). The window's events
  // are handled meanwhile, the user's commands dropped. `label` is the dialog's text. Work
  // asked for while other work runs is refused with TWorkCancelled.
  void Run(const QString& label, const std::function<void()>& work);
  bool Busy() const noexcept { return m_progress != nullptr; }

  // The progress dialog of the work that runs, once it is open; nullptr otherwise.
  TWorkProgressDialog* Dialog() const { return m_dialog.get(); }
  // Opens the progress dialog now, if work runs and it is not open yet.
  void OpenDialog();
  // Asks the work that runs to stop, as the dialog's "Cancel" does; nothing past the work's
  // point of no return, or when no work runs.
  void Cancel();

  // For tests: `script` runs on the window's thread at every progress report of the work,
  // and just past its point of no return, while the work waits for it.
  void SetScript(std::function<void()> script) { m_script = std::move(script); }

 private:
  QWidget& m_window;
  std::function<void()> m_script;
  // While work runs:
  QString m_label;
  TWorkProgress* m_progress = nullptr;
  TInputBlocker* m_blocker = nullptr;
  std::unique_ptr<TWorkProgressDialog> m_dialog;
};

}  // namespace vellumtrim
