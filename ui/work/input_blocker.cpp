#include "ui/work/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "ui/window/window_actions.h"

namespace vellumtrim {
namespace {

bool IsCommand(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

bool IsEscape(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride &&
      event->type() != QEvent::KeyRelease) {
    return false;
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  return CommandKeys(TWindowCommandId::kCancelWork)
      .contains(
          QKeySequence(key->keyCombination().key() | (key->modifiers() & ~Qt::KeypadModifier)));
}

}  // namespace

TInputBlocker::TInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }

TInputBlocker::~TInputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

bool TInputBlocker::IsLetThrough(const QObject* receiver) const {
  // The walk goes upward only, so a dialog's button matches but the dialog's parent window does
  // not; with nothing let through, no receiver matches.
  for (const QObject* object = receiver; object != nullptr; object = object->parent()) {
    if (object == m_letThrough) return true;
  }
  return false;
}

bool TInputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (IsEscape(event)) {
    // Taken before anything sees it: a shortcut of the progress dialog would only hide the
    // dialog, and the list or a field that has the focus takes no input meanwhile. The
    // override, accepted, keeps every shortcut out, so that the press itself comes here.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() && m_onEscape) m_onEscape();
    event->accept();
    return true;
  }
  // The platform's windows pass events on to their widgets, where they are judged.
  if (!IsCommand(event->type()) || watched->isWindowType() || IsLetThrough(watched)) {
    return false;
  }
  event->ignore();  // a close, a drag: refused, not taken
  return true;
}

}  // namespace vellumtrim
