#pragma once

#include <QProgressDialog>

class QCloseEvent;
class QPushButton;

namespace vellumtrim {

class TWorkProgress;

// The window-modal dialog of long work: a bar with the share done and a "Cancel" button,
// which Escape and the close box press as well. Cancel asks the work to stop, and the dialog
// stays until the work has ended; the button is disabled once the work has been asked to stop
// or can no longer stop.
class TWorkProgressDialog final : public QProgressDialog {
  Q_OBJECT

 public:
  // A dialog over `window`, captioned with the application's title, not yet shown.
  TWorkProgressDialog(QWidget& window, const QString& label, TWorkProgress& progress);

  // Shows the work's share done, and whether it can still be cancelled.
  void Refresh();

  QPushButton* CancelButton() const { return m_cancel; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  TWorkProgress& m_progress;
  QPushButton* m_cancel;
};

}  // namespace vellumtrim
