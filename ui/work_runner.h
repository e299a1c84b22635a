#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace vellumtrim {

class TWorkProgressDialog;

// Runs long work on a worker thread while the window keeps painting and takes no other
// command. Work that takes longer than half a second opens a window-modal progress dialog
// (TWorkProgressDialog) whose "Cancel" asks the work to stop.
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
  bool Busy() const noexcept { return m_busy; }

  // For tests: `script` runs on the window's thread, with the progress dialog open, at every
  // progress report of the work and at its point of no return, while the work waits for it.
  using TScript = std::function<void(TWorkProgressDialog&)>;
  void SetScript(TScript script) { m_script = std::move(script); }

 private:
  QWidget& m_window;
  bool m_busy = false;
  TScript m_script;
};

}  // namespace vellumtrim
