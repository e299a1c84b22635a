#include "ui/window/window_shortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <functional>

#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

// The standard keys of the platform for `key` and the ones named, each once: a key bound
// twice would be ambiguous and fire nothing.
QList<QKeySequence> Keys(QKeySequence::StandardKey key, const QList<QKeySequence>& named) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  for (const QKeySequence& sequence : named) {
    if (!keys.contains(sequence)) keys.append(sequence);
  }
  return keys;
}

void AddShortcut(TForm1& form, const QList<QKeySequence>& keys, std::function<void()> handler) {
  auto* shortcut = new QShortcut(&form);
  shortcut->setKeys(keys);
  QObject::connect(shortcut, &QShortcut::activated, &form,
                   [&form, handler = std::move(handler)] { form.RunGuarded(handler); });
}

QAbstractButton* Button(TForm1& form, const char* name) {
  return form.findChild<QAbstractButton*>(QLatin1String(name));
}

// The text field that has the focus, or nullptr.
QLineEdit* FocusedField() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

const QList<QKeySequence>& UndoKeys() {
  static const QList<QKeySequence> keys =
      Keys(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  return keys;
}

const QList<QKeySequence>& RedoKeys() {
  static const QList<QKeySequence> keys =
      Keys(QKeySequence::Redo,
           {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  return keys;
}

bool IsOneOf(const QKeyEvent& event, const QList<QKeySequence>& keys) {
  return keys.contains(QKeySequence(event.keyCombination()));
}

// A field claims the undo keys for itself before the window's shortcuts see them, whether it
// has anything to undo or not. A field with nothing of its own to undo (or redo) lets the
// keys through to the window, which undoes the list's last change.
class TFieldUndoKeys final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    const auto* field = qobject_cast<QLineEdit*>(watched);
    if (field == nullptr) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    return (IsOneOf(key, UndoKeys()) && !field->isUndoAvailable()) ||
           (IsOneOf(key, RedoKeys()) && !field->isRedoAvailable());
  }
};

}  // namespace

void AddWindowShortcuts(TForm1& form) {
  QAbstractButton* open = Button(form, "SpeedButton1");
  QAbstractButton* save = Button(form, "SpeedButton2");
  QAbstractButton* exit = Button(form, "SpeedButton4");
  AddShortcut(form, Keys(QKeySequence::Open, {QKeySequence(Qt::CTRL | Qt::Key_O)}),
              [&form, open] { form.SpeedButton1Click(open); });
  AddShortcut(form, Keys(QKeySequence::Save, {QKeySequence(Qt::CTRL | Qt::Key_S)}),
              [&form, save] { form.SpeedButton2Click(save); });
  AddShortcut(form, Keys(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}),
              [&form, exit] { form.SpeedButton4Click(exit); });
  AddShortcut(form, Keys(QKeySequence::Find, {QKeySequence(Qt::CTRL | Qt::Key_F)}),
              [&form] { form.LineFilter().Run(); });
  // A field with typing of its own to undo takes its own undo keys before the window sees
  // them; keys it does not know as its own come here and are handed to it all the same.
  auto* fieldKeys = new TFieldUndoKeys(&form);
  for (QLineEdit* field : form.findChildren<QLineEdit*>()) field->installEventFilter(fieldKeys);
  AddShortcut(form, UndoKeys(), [&form] {
    QLineEdit* field = FocusedField();
    if (field != nullptr && field->isUndoAvailable()) {
      field->undo();
    } else {
      form.Work().Undo();
    }
  });
  AddShortcut(form, RedoKeys(), [&form] {
    QLineEdit* field = FocusedField();
    if (field != nullptr && field->isRedoAvailable()) {
      field->redo();
    } else {
      form.Work().Redo();
    }
  });
}

}  // namespace vellumtrim
