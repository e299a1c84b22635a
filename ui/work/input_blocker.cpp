/*
 * Sits as an event filter on the application object from construction to destruction, sorts events
 * by type, and swallows the user commands whose receiver is neither a platform window, the
 * let-through widget nor a descendant of that widget.
 */
#include "ui/work/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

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
  // The platform's windows pass events on to their widgets, where they are judged.
  if (!IsCommand(event->type()) || watched->isWindowType() || IsLetThrough(watched)) {
    return false;
  }
  event->ignore();  // a close, a drag: refused, not taken
  return true;
}

}  // namespace vellumtrim
