#include "ui/window/speed_button.h"

namespace vellumtrim {

TSpeedButton::TSpeedButton(QWidget* parent, const char* name, const QString& caption,
                           const QRect& rect)
    : QToolButton(parent) {
  setObjectName(QLatin1String(name));
  // Captions hold no access keys; an "&" in one is shown as itself.
  QString text = caption;
  setText(text.replace(QLatin1Char('&'), QLatin1String("&&")));
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(false);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setGeometry(rect);
}

}  // namespace vellumtrim
