#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QWidget;

namespace vellumtrim {

// While it lives, the user's commands (keys, mouse buttons, shortcuts, drops, close requests)
// reach no window but the one let through: they are dropped, not kept for later. Painting,
// the mouse wheel and the pointer's moves go on. The cancel key of the window's commands
// (ui/window/window_commands.h), wherever the keyboard focus is, reaches no window at all: it
// calls the escape handler, once a press.
class TInputBlocker final : public QObject {
  Q_OBJECT

 public:
  TInputBlocker();
  ~TInputBlocker() override;

  // Lets the user's input reach `window` and the controls in it.
  void LetThrough(QWidget* window) { m_letThrough = window; }
  // What Escape does while the blocker lives.
  void OnEscape(std::function<void()> handler) { m_onEscape = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsLetThrough(const QObject* receiver) const;

  QPointer<QWidget> m_letThrough;
  std::function<void()> m_onEscape;
};

}  // namespace vellumtrim
