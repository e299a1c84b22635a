/*
 * Sets the tooltip delay, stops exceptions that leave event handlers, and derives the
 * application's title from the program's path. Errors caught in notify go to the error box, or to
 * stderr when there is no box to use.
 */
#include "application.h"

#include <QProxyStyle>
#include <cstdio>

#include "dialogs.h"
#include "error_report.h"
#include "program_names.h"
#include "text_encoding.h"

namespace vellumtrim {
namespace {

// Tooltips come up after half a second.
class TApplicationStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 500;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setStyle(new TApplicationStyle);
}

// Qt's event loop does not support exceptions passing through it, so they all end here.
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    try {
      // While m_dialogs is unset, control falls through to the stderr line, as it does when
      // reporting itself throws.
      if (m_dialogs) {
        ReportError(*m_dialogs, error);
        return false;
      }
    } catch (...) {
      // Not even the error box could be shown (memory is exhausted): say so below.
    }
    std::fputs("vellumtrim: an error could not be shown in the error box\n", stderr);
  }
  return false;
}

std::string ProgramFilePath() {
  return FileNameBytes(QCoreApplication::applicationFilePath());
}

QString ApplicationTitleText() {
  return FileNameText(ApplicationTitle(ProgramFilePath()));
}

}  // namespace vellumtrim
