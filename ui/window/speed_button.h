#pragma once

#include <QRect>
#include <QToolButton>

namespace vellumtrim {

// The window's push buttons: raised, pressed with the mouse only (no keyboard focus, no
// access key), firing when the left button is released over them, in the window's font.
class TSpeedButton final : public QToolButton {
  Q_OBJECT

 public:
  // A button named `name` (its objectName) with `caption`, at `rect` within `parent`.
  TSpeedButton(QWidget* parent, const char* name, const QString& caption, const QRect& rect);
};

}  // namespace vellumtrim
