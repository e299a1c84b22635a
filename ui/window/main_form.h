#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/operation_catalogue.h"
#include "files/line_file.h"
#include "files/text_settings.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/list/shown_lines.h"
#include "ui/window/anchors.h"
#include "ui/window/line_filter.h"
#include "ui/window/line_replace.h"
#include "ui/window/list_sorts.h"
#include "ui/window/match_extract.h"

class QAbstractButton;
class QActionGroup;
class QGroupBox;
class QListView;
class QMenu;

namespace vellumtrim {

class TActionPanel;
struct TEncoding;
class TDialogs;
class TLineInspector;
class TLineListModel;
struct TFormSettings;
class TListWork;

// The main window: the line list and its view, the top row of buttons, the file dialogs'
// names, dropped files, the command-line file and the action panel's frame.
//
// Handlers are public so that the address conversion and tests can call them; they raise
// their errors (vellumtrim::Exception) to the caller. Events of the window reach them
// through RunGuarded, which shows an error in the error box and goes on. The window's state
// is its own; its parts are reached through the accessors below.
class TForm1 final : public QWidget {
  Q_OBJECT

 public:
  // The client area the controls were placed in, at 96 dpi; anchors keep distances to it.
  static constexpr QSize kDesignClientSize{683, 614};
  // Builds the window and runs FormCreate, whose errors go to the error box. The window stays
  // hidden unless a command-line file is loaded. `commandLineFile` is the program's first
  // argument as bytes.
  explicit TForm1(TDialogs& dialogs, std::string commandLineFile = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Start steps: drops accepted, inspector hidden, geometry, last the command-line file when
  // it names an existing regular file (anything else is ignored without a message). The
  // window is shown before that file loads, so that it paints at once whatever the file's
  // size; the load runs as long work over it.
  void FormCreate(QObject* sender);
  // Close steps; an error leaves the window open.
  void FormClose(QObject* sender);

  // Load. Sender a QLineEdit: its text is the file name, no dialog, no dialog name changes.
  // Otherwise the open dialog; confirmed, its name is set, then the file loads.
  void SpeedButton1Click(QObject* sender);
  // Save, the same way, with the save dialog.
  void SpeedButton2Click(QObject* sender);
  // Asks the window to close, as its close box does.
  void SpeedButton4Click(QObject* sender);
  // Empties the list when the clear question is answered yes.
  void SpeedButton5Click(QObject* sender);
  // Exactly one name: loads it, then both dialogs take the name. Other counts: a message.
  void HandleDroppedFiles(const std::vector<std::string>& fileNames);

  // The line inspector's handlers, for the list's client area: X and Y are the pointer's
  // position there; Shift is not used. The move rebuilds the inspector's text for the row
  // under the pointer; the right button's release shows the inspector's window or hides it.
  void ListBox1MouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
  void ListBox1MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                       int y);

  // Runs a handler; an error it raises is shown in the error box. False when one was.
  bool RunGuarded(const std::function<void()>& handler);

  // The list's context menu (by the keyboard's menu key: a right click inspects a row), with
  // the encoding and the line breaks of a save; its checks show the current choices. Its
  // last item copies the session as a command, or says why it cannot.
  QMenu* TextMenu();
  // "Копировать как команду" (also a key of the list): puts on the clipboard the
  // vellumtrim-batch command that does what the steps since the last load did
  // (SessionCommand), or shows the message why it cannot.
  void CopyAsCommand();
  // The command, or the reason it cannot be had.
  std::variant<std::string, QString> SessionCommandText() const;
  const TTextSettings& TextSettings() const { return m_textSettings; }
  // The encoding chosen in the menu (or the settings file).
  const TEncoding& ChosenEncoding() const;
  // The single-byte encoding that a file judged by its bytes falls back to, as chosen.
  const TEncoding& ChosenFallback() const;
  // The encoding the lines are read in now: chosen, or judged from the loaded file.
  const TEncoding& LinesEncoding() const;
  // The encoding lines of a file of that form are read in under the present choice.
  const TEncoding& LinesEncoding(const TLoadedForm& form) const;
  // The form of the file the lines on show were loaded from (the default before any load); it
  // goes with them through undo and redo.
  TLoadedForm LoadedForm() const;

  // The lines on show, read-only; they change through Work().
  const TShownLines& Lines() const;
  // The list's owner: its changes as undo steps, made as long work off the window's thread.
  TListWork& Work() { return *m_work; }
  TDialogs& Dialogs() { return m_dialogs; }
  // The line filter dialog (the list's context menu, and a key of the window).
  TLineFilter& LineFilter() { return *m_lineFilter; }
  // "Заменить…" (a key of the window, and the list's context menu).
  TLineReplace& Replace() { return *m_lineReplace; }
  // "Извлечь совпадения…" (a key of the window, and the list's context menu).
  TMatchExtract& Extract() { return *m_matchExtract; }
  // "Сортировка и списки" of the list's context menu; its sort dialog has a key of the window.
  TListSorts& Sorts() { return *m_listSorts; }
  // Runs one of the list menu's rewrites that ask for nothing (ui/window/plain_rewrites.h).
  void RunPlainRewrite(TOperationId id);
  QListView* ListBox1() const { return m_listBox1; }
  QGroupBox* GroupBox1() const { return m_groupBox1; }
  // The action panel in GroupBox1: its fields and handlers (ui/panel/action_panel.h).
  TActionPanel& Panel() const { return *m_panel; }
  const TLineInspector& Inspector() const { return *m_inspector; }
  TFileDialog& OpenDialog1() { return m_openDialog1; }
  TFileDialog& SaveDialog1() { return m_saveDialog1; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateTopRow();
  void CreateListBox();
  void CreateGroupBox();
  void RouteDropsToWindow();
  void CreateTextMenu();
  void UpdateTextMenu();
  // Takes the menu's choices; a new encoding reads the file again where the lines are the
  // file as loaded and it reads the file's bytes otherwise.
  void ChooseText(const TTextSettings& settings);
  void ApplyEncoding();
  // Loads through the list's work, taking the file's form; saves in the chosen form.
  void LoadFile(const std::string& fileName);
  void SaveFile(const std::string& fileName);
  // Names the backups that a stopped save of the file left behind, if any.
  void TellLeftoverBackups(const std::string& fileName);
  // Where the settings file's values live in the window.
  TFormSettings Settings();
  // Runs `handler` through RunGuarded with the button as the sender at every click.
  void ConnectClick(QAbstractButton* button, void (TForm1::*handler)(QObject*));

  TDialogs& m_dialogs;
  const std::string m_commandLineFile;
  std::unique_ptr<TListWork> m_work;
  // Declared after the owner of the list it observes, so it goes first.
  std::unique_ptr<TLineListModel> m_model;
  std::unique_ptr<TLineFilter> m_lineFilter;
  std::unique_ptr<TLineReplace> m_lineReplace;
  std::unique_ptr<TMatchExtract> m_matchExtract;
  std::unique_ptr<TListSorts> m_listSorts;
  TAnchorLayout m_anchors{kDesignClientSize};
  QListView* m_listBox1 = nullptr;
  QGroupBox* m_groupBox1 = nullptr;
  TActionPanel* m_panel = nullptr;  // owned by the group box
  std::unique_ptr<TLineInspector> m_inspector;
  TFileDialog m_openDialog1;
  TFileDialog m_saveDialog1;
  TTextSettings m_textSettings;
  bool m_textChosen = false;  // the menu has been used since the start
  QMenu* m_textMenu = nullptr;
  QActionGroup* m_encodingChoices = nullptr;
  QActionGroup* m_fallbackChoices = nullptr;
  QActionGroup* m_lineBreakChoices = nullptr;
  QAction* m_copyAsCommand = nullptr;
  // While the address conversion runs, its loads and steps are marked as its own.
  bool m_inAddressConversion = false;
};

}  // namespace vellumtrim
