#include "ui/work/work_progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include "core/work_progress.h"
#include "ui/window/application.h"

namespace vellumtrim {
namespace {

constexpr int kBarEnd = 1000;  // the bar shows the share done per mille

}  // namespace

TWorkProgressDialog::TWorkProgressDialog(QWidget& window, const QString& label,
                                         TWorkProgress& progress)
    : QProgressDialog(&window), m_progress(progress), m_cancel(new QPushButton) {
  setObjectName(QStringLiteral("WorkProgress"));
  setWindowTitle(ApplicationTitleText());
  setWindowModality(Qt::WindowModal);
  setLabelText(label);
  // Worded as the toolkit words the standard buttons of dialogs, in its translation, so that
  // every "Cancel" of the window reads the same.
  m_cancel->setText(QCoreApplication::translate("QPlatformTheme", "Cancel"));
  setCancelButton(m_cancel);
  setRange(0, kBarEnd);
  setAutoReset(false);
  setAutoClose(false);
  // The dialog's own cancel would hide it at once; it must stay until the work has ended.
  disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
  connect(this, &QProgressDialog::canceled, this, [this] {
    m_progress.Cancel();
    Refresh();
  });
  Refresh();
}

void TWorkProgressDialog::Refresh() {
  if (value() != m_progress.PerMille()) setValue(m_progress.PerMille());
  m_cancel->setEnabled(m_progress.Cancellable() && !m_progress.CancelAsked());
}

void TWorkProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  emit canceled();
}

void TWorkProgressDialog::reject() { emit canceled(); }

}  // namespace vellumtrim
