#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace vellumtrim {

// While it lives, the user's commands (keys, mouse buttons, shortcuts, drops, close requests)
// reach no window but the one let through: they are dropped, not kept for later. Painting,
// the mouse wheel and the pointer's moves go on.
class TInputBlocker final : public QObject {
  Q_OBJECT

 public:
  TInputBlocker();
  ~TInputBlocker() override;

  // Lets the user's input reach `window` and the controls in it.
  void LetThrough(QWidget* window) { m_letThrough = window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsLetThrough(const QObject* receiver) const;

  QPointer<QWidget> m_letThrough;
};

}  // namespace vellumtrim
