#pragma once

namespace vellumtrim {

class TForm1;

// The window's keyboard shortcuts, the platform's standard keys included:
//   Ctrl+O open, Ctrl+S save (the buttons' handlers, with the button as the sender);
//   Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo (of the list's changes);
//   Ctrl+Q exit, like the "Выход" button;
//   Ctrl+F the line filter dialog (ui/window/line_filter.h).
// Errors go to the error box. While a text field has the focus, undo and redo are the
// field's own as long as it has typing to undo or redo; a field with none passes them on to
// the list (and every change of the list commits the typing, ui/panel/action_panel.h).
void AddWindowShortcuts(TForm1& form);

}  // namespace vellumtrim
