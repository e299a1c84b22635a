#include "ui/window/window_shortcuts.h"

#include <QAbstractButton>
#include <QApplication>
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
  // A field takes its own undo keys before the window sees them; keys it does not know as
  // its own come here and are handed to it all the same.
  AddShortcut(form, Keys(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}), [&form] {
    if (QLineEdit* field = FocusedField()) {
      field->undo();
    } else {
      form.Work().Undo();
    }
  });
  AddShortcut(form,
              Keys(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                        QKeySequence(Qt::CTRL | Qt::Key_Y)}),
              [&form] {
                if (QLineEdit* field = FocusedField()) {
                  field->redo();
                } else {
                  form.Work().Redo();
                }
              });
}

}  // namespace vellumtrim
