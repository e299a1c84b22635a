#include "ui/inspector/control_tooltip.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

#include "text/windows_1251.h"
#include "ui/inspector/hint_layout.h"
#include "ui/window/tooltip_delays.h"

namespace vellumtrim {
namespace {

// Qt waits for the style's wake-up delay before it asks the widget under the resting
// pointer for its tooltip; the widget that gets the mouse moves decides.
class TTooltipDelayStyle final : public QProxyStyle {
 public:
  // A fresh instance of the application's style, so the viewport looks as before.
  TTooltipDelayStyle() : QProxyStyle(QApplication::style()->name()) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kTooltipShowDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TControlTooltip::TControlTooltip(QWidget* control)
    : QObject(control), m_control(control), m_hint(EncodeWindows1251(control->toolTip())) {
  control->installEventFilter(this);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    m_delayStyle = new TTooltipDelayStyle;
    m_viewport->setStyle(m_delayStyle);
  }
}

TControlTooltip::~TControlTooltip() {
  if (m_viewport) m_viewport->setStyle(nullptr);
  delete m_delayStyle;
}

void TControlTooltip::SetHint(std::string hint) {
  m_hint = std::move(hint);
  m_control->setToolTip(DecodeWindows1251(m_hint));
}

TControlTooltip* TControlTooltip::Of(const QWidget* control) {
  return control->findChild<TControlTooltip*>(QString(), Qt::FindDirectChildrenOnly);
}

bool TControlTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
  auto* help = static_cast<QHelpEvent*>(event);
  const std::string_view shown = FirstHintPart(m_hint);
  if (m_showHint && !shown.empty()) {
    QToolTip::showText(help->globalPos(), DecodeWindows1251(shown), static_cast<QWidget*>(watched),
                       QRect(), kTooltipHideDelayMs);
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  // Answered here, so that the list's items never offer tooltips of their own.
  return true;
}

}  // namespace vellumtrim
