#pragma once

#include <QKeySequence>
#include <QList>

#include "ui/window/window_commands.h"

namespace vellumtrim {

class TForm1;

// The key sequences of a command's row, in the order the row gives them.
QList<QKeySequence> CommandKeys(TWindowCommandId id);

// Makes the window's commands that are pressed, one QAction each, named and keyed by its row
// (ui/window/window_commands.h) and bound here to its handler: the window's commands on the
// window, the list's on the list (its menu shows some of them, found by their row's name).
// Errors go to the error box. While a text field has the focus, undo and redo are the field's
// own as long as it has typing to undo or redo; a field with none passes them on to the list
// (and every change of the list commits the typing, ui/panel/action_panel.h). Cancelling long
// work is the input blocker's (ui/work/input_blocker.h), and the list view does the typed
// search itself.
void CreateWindowActions(TForm1& form);

}  // namespace vellumtrim
