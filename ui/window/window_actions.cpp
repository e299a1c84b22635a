#include "ui/window/window_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <functional>

#include "text/messages.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

QAbstractButton* Button(TForm1& form, const char* name) {
  return form.findChild<QAbstractButton*>(QLatin1String(name));
}

// The text field that has the focus, or nullptr.
QLineEdit* FocusedField() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

bool IsOneOf(const QKeyEvent& event, TWindowCommandId id) {
  return CommandKeys(id).contains(QKeySequence(event.keyCombination()));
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
    return (IsOneOf(key, TWindowCommandId::kUndo) && !field->isUndoAvailable()) ||
           (IsOneOf(key, TWindowCommandId::kRedo) && !field->isRedoAvailable());
  }
};

// The list's menu, under the selected row when it is in sight, else at the list's top left
// corner.
void PopUpListMenu(TForm1& form) {
  QListView* list = form.ListBox1();
  QPoint at;
  const QRect row = list->visualRect(list->currentIndex());
  if (row.isValid() && list->viewport()->rect().intersects(row)) at = row.bottomLeft();
  form.TextMenu()->popup(list->viewport()->mapToGlobal(at));
}

// What a command does, and its action's text where the window shows it (the list's menu);
// the others' actions carry the help's words.
struct TBinding {
  TWindowCommandId id;
  QString shownText;
  std::function<void()> run;
};

std::vector<TBinding> Bindings(TForm1& form) {
  using enum TWindowCommandId;
  QAbstractButton* open = Button(form, "SpeedButton1");
  QAbstractButton* save = Button(form, "SpeedButton2");
  QAbstractButton* exit = Button(form, "SpeedButton4");
  // Keys that a field does not know as its own come to the window; a field with typing of its
  // own to undo is handed them all the same.
  return {
      {kOpen, {}, [&form, open] { form.SpeedButton1Click(open); }},
      {kSave, {}, [&form, save] { form.SpeedButton2Click(save); }},
      {kUndo,
       {},
       [&form] {
         QLineEdit* field = FocusedField();
         if (field != nullptr && field->isUndoAvailable()) {
           field->undo();
         } else {
           form.Work().Undo();
         }
       }},
      {kRedo,
       {},
       [&form] {
         QLineEdit* field = FocusedField();
         if (field != nullptr && field->isRedoAvailable()) {
           field->redo();
         } else {
           form.Work().Redo();
         }
       }},
      {kExit, {}, [&form, exit] { form.SpeedButton4Click(exit); }},
      {kLineFilter, messages::LineFilterMenuEntry(), [&form] { form.LineFilter().Run(); }},
      {kReplace, messages::ReplaceMenuEntry(), [&form] { form.Replace().Run(); }},
      {kExtractMatching, messages::ExtractMenuEntry(), [&form] { form.Extract().Run(); }},
      {kSortLines, messages::SortMenuEntry(), [&form] { form.Sorts().Sort(); }},
      {kListMenu, {}, [&form] { PopUpListMenu(form); }},
      {kCopyAsCommand, messages::CopyAsCommand(), [&form] { form.CopyAsCommand(); }},
  };
}

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QList<QKeySequence> CommandKeys(TWindowCommandId id) {
  QList<QKeySequence> keys;
  for (const std::string_view key : WindowCommandOf(id).keys) {
    keys.append(QKeySequence::fromString(Utf8(key), QKeySequence::PortableText));
  }
  return keys;
}

void CreateWindowActions(TForm1& form) {
  for (TBinding& binding : Bindings(form)) {
    const TWindowCommand& command = WindowCommandOf(binding.id);
    auto* action =
        new QAction(binding.shownText.isEmpty() ? Utf8(command.help) : binding.shownText, &form);
    action->setObjectName(Utf8(command.name));
    action->setShortcuts(CommandKeys(binding.id));
    if (command.place == TCommandPlace::kList) {
      // In a field, the same keys are the field's own.
      action->setShortcutContext(Qt::WidgetShortcut);
      form.ListBox1()->addAction(action);
    } else {
      form.addAction(action);
    }
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, run = std::move(binding.run)] { form.RunGuarded(run); });
  }
  auto* fieldKeys = new TFieldUndoKeys(&form);
  for (QLineEdit* field : form.findChildren<QLineEdit*>()) field->installEventFilter(fieldKeys);
}

}  // namespace vellumtrim
