/*
 * Sets up the application's style and translation, and passes each event through a guard, so that
 * an exception from a handler is reported instead of unwinding through Qt's event loop.
 */
#include "ui/window/application.h"

#include <QProxyStyle>

#include "core/program_names.h"
#include "files/program_file.h"
#include "text/file_names.h"
#include "ui/window/error_report.h"
#include "ui/window/toolkit_translation.h"
#include "ui/window/tooltip_delays.h"

namespace vellumtrim {
namespace {

class TApplicationStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Only the wake-up delay is replaced; every other hint keeps the base style's answer.
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return kTooltipShowDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // QApplication takes ownership of the style, so nothing here deletes it.
  setStyle(new TApplicationStyle);
  InstallToolkitTranslation(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Stays false when the handler throws: the sender then sees the event as not handled.
  bool handled = false;
  RunGuarded(m_dialogs, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

QString ApplicationTitleText() { return FileNameText(ApplicationTitle(ProgramFilePath())); }

}  // namespace vellumtrim
