#include "ui/window/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <optional>

#include "files/file_save.h"
#include "files/line_file.h"
#include "files/text_form.h"
#include "text/encodings.h"
#include "text/file_names.h"
#include "text/list_file.h"
#include "text/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/inspector/control_tooltip.h"
#include "ui/inspector/line_inspector.h"
#include "ui/list/line_list_model.h"
#include "ui/list/line_list_view.h"
#include "ui/list/load_preview.h"
#include "ui/list/selection_keeper.h"
#include "ui/panel/action_panel.h"
#include "ui/panel/address_conversion.h"
#include "ui/window/error_report.h"
#include "ui/window/form_settings.h"
#include "ui/window/plain_rewrites.h"
#include "ui/window/speed_button.h"
#include "ui/window/window_actions.h"
#include "ui/work/list_work.h"
#include "ui/work/session_command.h"

namespace vellumtrim {
namespace {

const QString kCaption = QStringLiteral("Vellumtrim v. " VELLUMTRIM_VERSION);

// The window's font goes by its old name; the nearest metric match stands in for it.
QFont WindowFont() {
  static const bool substituted = [] {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)substituted;
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  return font;
}

// Brings the window's reading of the lines in line with the lines on show each time they are
// replaced wholesale: a load, an undo or a redo may bring the lines of a file of another form.
class TFormFollower final : public QObject, private TLineListObserver {
 public:
  TFormFollower(QObject* parent, const TShownLines& lines, std::function<void()> follow)
      : QObject(parent), m_lines(lines), m_follow(std::move(follow)) {
    m_lines.AddObserver(this);
  }
  ~TFormFollower() override { m_lines.RemoveObserver(this); }

 private:
  void LinesReset() override { m_follow(); }
  void LinesChanged(int32_t /*first*/, int32_t /*last*/) override {}

  TShownLines m_lines;
  std::function<void()> m_follow;
};

// The file names of a drag, or nothing when it is not a drag of files only.
std::optional<std::vector<std::string>> DroppedFileNames(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  std::vector<std::string> names;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    names.push_back(FileNameBytes(url.toLocalFile()));
  }
  return names;
}

// Hands the mouse events of the list's client area (its viewport) to the window's handlers.
class TListMouseHooks final : public QObject {
 public:
  explicit TListMouseHooks(TForm1& form) : QObject(form.ListBox1()), m_form(form) {
    QWidget* viewport = form.ListBox1()->viewport();
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QListView* list = m_form.ListBox1();
    switch (event->type()) {
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        m_form.RunGuarded(
            [&] { m_form.ListBox1MouseMove(list, mouse->modifiers(), at.x(), at.y()); });
        return false;
      }
      case QEvent::ContextMenu:
        // The mouse's right button belongs to the inspector; the menu comes by the keyboard.
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A right click inspects a row; it neither selects it nor opens a menu.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        m_form.RunGuarded([&] {
          m_form.ListBox1MouseUp(list, mouse->button(), mouse->modifiers(), at.x(), at.y());
        });
        return mouse->button() == Qt::RightButton;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  TForm1& m_form;
};

bool IsExistingRegularFile(const std::string& fileName) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(fileName), error);
}

// Whether a load in form `wanted` would give the very lines that were loaded in `loaded`'s
// form, whose first line is `firstLine`: single bytes and UTF-8 hold the file's bytes alike,
// but for a byte order mark, which UTF-8 sets aside and single bytes keep in the first line.
bool ReadsTheSameLines(TByteForm wanted, const TLoadedForm& loaded, std::string_view firstLine) {
  if (wanted == loaded.form) return true;
  const auto bytesAsTheyAre = [](TByteForm form) {
    return form == TByteForm::SingleByte || form == TByteForm::Utf8;
  };
  return bytesAsTheyAre(wanted) && bytesAsTheyAre(loaded.form) && !loaded.byteOrderMark &&
         !firstLine.starts_with(kUtf8ByteOrderMark);
}

bool OpensForReading(const std::string& fileName) {
  return std::ifstream(fileName, std::ios::binary).is_open();
}

}  // namespace

TForm1::TForm1(TDialogs& dialogs, std::string commandLineFile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_dialogs(dialogs),
      m_commandLineFile(std::move(commandLineFile)),
      m_work(std::make_unique<TListWork>(
          *this, [this] { m_dialogs.ShowMessage(messages::RedoGaveWay()); })),
      m_model(std::make_unique<TLineListModel>(m_work->Shown())),
      m_lineFilter(std::make_unique<TLineFilter>(
          dialogs, *m_work, [this]() -> const TEncoding& { return LinesEncoding(); })),
      m_lineReplace(std::make_unique<TLineReplace>(
          dialogs, *m_work, [this]() -> const TEncoding& { return LinesEncoding(); })),
      m_matchExtract(std::make_unique<TMatchExtract>(
          dialogs, *m_work, [this]() -> const TEncoding& { return LinesEncoding(); })),
      m_listSorts(std::make_unique<TListSorts>(
          dialogs, *m_work, [this]() -> const TEncoding& { return LinesEncoding(); },
          [this] { return ListReaderFor(ChosenEncoding(), ChosenFallback(), LinesEncoding()); })) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setFont(WindowFont());
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);
  resize(kDesignClientSize);

  CreateTopRow();
  CreateListBox();
  CreateGroupBox();
  RouteDropsToWindow();
  CreateWindowActions(*this);
  CreateTextMenu();
  new TFormFollower(this, m_work->Shown(), [this] { ApplyEncoding(); });
  m_listBox1->setFocus();

  RunGuarded([this] { FormCreate(this); });
}

const TShownLines& TForm1::Lines() const { return m_work->Shown(); }

TForm1::~TForm1() {
  // The controls go first, while the window is still whole: hooks on them (event filters,
  // handlers) may reach the window, and the list view must not outlive the model it shows.
  QList<QPointer<QObject>> children;
  for (QObject* child : QObject::children()) children.append(child);
  for (const QPointer<QObject>& child : children) delete child.data();
}

void TForm1::CreateTopRow() {
  const auto add = [this](const char* name, const QString& caption, QRect rect, TAnchors anchors,
                          void (TForm1::*handler)(QObject*)) {
    auto* button = new TSpeedButton(this, name, caption, rect);
    m_anchors.Add(button, rect, anchors);
    ConnectClick(button, handler);
  };
  add("SpeedButton1", QStringLiteral("open"), {8, 5, 55, 19}, TAnchor::Left | TAnchor::Top,
      &TForm1::SpeedButton1Click);
  add("SpeedButton2", QStringLiteral("save"), {63, 5, 53, 19}, TAnchor::Left | TAnchor::Top,
      &TForm1::SpeedButton2Click);
  add("SpeedButton5", QStringLiteral("Очистить список"), {225, 5, 96, 19},
      TAnchor::Left | TAnchor::Top, &TForm1::SpeedButton5Click);
  add("SpeedButton4", QStringLiteral("Выход"), {639, 0, 42, 25}, TAnchor::Top | TAnchor::Right,
      &TForm1::SpeedButton4Click);
}

void TForm1::CreateListBox() {
  m_listBox1 = new TLineListView(this);
  m_listBox1->setObjectName(QStringLiteral("ListBox1"));
  m_listBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_listBox1->setWordWrap(false);
  // A long line is cut at the list's edge, not shortened with an ellipsis.
  m_listBox1->setTextElideMode(Qt::ElideNone);
  m_listBox1->setToolTip(messages::ListHint());
  m_listBox1->setModel(m_model.get());
  new TSelectionKeeper(*m_listBox1, m_work->Shown());
  new TControlTooltip(m_listBox1);
  new TListMouseHooks(*this);
  m_inspector = std::make_unique<TLineInspector>(*m_listBox1, m_work->Shown());
  // The menu comes by the keyboard (ui/window/window_actions.h): the right button belongs to
  // the inspector, and the platform's own context menu event would open it a second time.
  m_listBox1->setContextMenuPolicy(Qt::PreventContextMenu);
  m_anchors.Add(m_listBox1, {8, 32, 504, 574},
                TAnchor::Left | TAnchor::Top | TAnchor::Right | TAnchor::Bottom);
}

void TForm1::CreateGroupBox() {
  m_groupBox1 = new QGroupBox(QStringLiteral("Действия"), this);
  m_groupBox1->setObjectName(QStringLiteral("GroupBox1"));
  m_anchors.Add(m_groupBox1, {521, 27, 159, 579}, TAnchor::Top | TAnchor::Right | TAnchor::Bottom);
  m_panel = new TActionPanel(*m_groupBox1, m_work->Shown(), m_dialogs);
  m_panel->ChainKeyboardOrder(m_listBox1);
  m_panel->SetAddressConversion([this] {
    m_inAddressConversion = true;
    const auto over = qScopeGuard([this] { m_inAddressConversion = false; });
    RunAddressConversion(*this);
  });
  m_panel->SetListChange(
      [this](const std::function<void(TLineList&)>& operation, const TSessionStep& step) {
        TSessionStep recorded = step;
        if (m_inAddressConversion) recorded.breaks = TSessionBreak::AddressConversion;
        m_work->Change(operation, recorded);
      });
}

// A drop anywhere on the window, over the list or the panel as well, is a drop on the
// window: controls that would take a drop themselves (edit boxes take text) must not.
void TForm1::RouteDropsToWindow() {
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
}

void TForm1::FormCreate(QObject* /*sender*/) {
  setAcceptDrops(true);
  m_inspector->Reset();
  LoadFormSettings(Settings());
  m_textSettings = ReadTextSettings();
  ApplyEncoding();
  if (!m_commandLineFile.empty() && IsExistingRegularFile(m_commandLineFile)) {
    // A big file takes seconds to load: the window, its geometry already set, is on screen
    // first, and the load runs under the progress dialog over it, which can cancel it. A file
    // that cannot even be opened fails at once, and its error box comes before the window.
    if (OpensForReading(m_commandLineFile)) show();
    LoadFile(m_commandLineFile);
  }
}

void TForm1::FormClose(QObject* /*sender*/) {
  SaveFormSettings(Settings());
  m_lineFilter->WriteSettings();
  m_lineReplace->WriteSettings();
  m_matchExtract->WriteSettings();
  m_listSorts->WriteSettings();
}

void TForm1::RunPlainRewrite(TOperationId id) {
  vellumtrim::RunPlainRewrite(*m_work, id, LinesEncoding());
}

TFormSettings TForm1::Settings() {
  return {*this,
          m_openDialog1,
          m_saveDialog1,
          m_panel->MailFileField(),
          m_panel->PreparedFileField(),
          m_panel->ConverterOutputField(),
          m_textChosen ? &m_textSettings : nullptr};
}

void TForm1::SpeedButton1Click(QObject* sender) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(sender)) {
    LoadFile(FileNameBytes(edit->text()));
    return;
  }
  const std::optional<std::string> chosen = m_dialogs.AskOpenFileName(m_openDialog1.FileName());
  if (!chosen) return;
  m_openDialog1.SetFileName(*chosen);
  LoadFile(m_openDialog1.FileName());
}

void TForm1::SpeedButton2Click(QObject* sender) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(sender)) {
    SaveFile(FileNameBytes(edit->text()));
    return;
  }
  const std::optional<std::string> chosen = m_dialogs.AskSaveFileName(m_saveDialog1.FileName());
  if (!chosen) return;
  m_saveDialog1.SetFileName(*chosen);
  SaveFile(m_saveDialog1.FileName());
}

void TForm1::SpeedButton4Click(QObject* /*sender*/) { close(); }

void TForm1::SpeedButton5Click(QObject* /*sender*/) {
  if (m_dialogs.Confirm(messages::ClearListQuestion())) m_work->Clear();
}

void TForm1::HandleDroppedFiles(const std::vector<std::string>& fileNames) {
  if (fileNames.size() != 1) {
    m_dialogs.ShowMessage(messages::DropOneFileOnly());
    return;
  }
  LoadFile(fileNames.front());
  m_openDialog1.SetFileName(fileNames.front());
  m_saveDialog1.SetFileName(fileNames.front());
}

void TForm1::LoadFile(const std::string& fileName) {
  TellLeftoverBackups(fileName);
  const TLoadOptions options{ChosenEncoding().form, QtTranscoders()};
  // A big file shows its first rows long before it is read to its end.
  TLoadPreview preview(*m_listBox1, [this](const TLoadedForm& form) -> const TEncoding& {
    return LinesEncoding(form);
  });
  // The form goes with the loaded lines through undo and redo; the follower applies it.
  TSession session;
  std::error_code unknown;
  session.file = std::filesystem::absolute(fileName, unknown).string();
  session.encoding = ChosenEncoding().name;
  session.fallback = ChosenFallback().name;
  if (m_inAddressConversion) session.broken = TSessionBreak::AddressConversion;
  std::optional<TLoadedForm> loaded;
  m_work->Load(
      [&](TLineList& lines, std::any& note) {
        TLoadedForm& form = note.emplace<TLoadedForm>();
        LoadLinesAndForm(lines, fileName, options, form, preview.Sink());
        loaded = form;
      },
      std::move(session));
  if (loaded && loaded->zeroAt) {
    // The lines before the 0 byte are loaded, as ever; the rest is not, and the user is told.
    QString text =
        messages::TextEndsAtZero(FileNameText(fileName), *loaded->zeroAt, loaded->bytesAfterZero);
    if (loaded->zerosLookLikeUtf16 && !IsUtf16(loaded->form)) {
      text += QLatin1Char('\n') + messages::LooksLikeUtf16();
    }
    m_dialogs.ShowMessage(text);
  }
}

void TForm1::SaveFile(const std::string& fileName) {
  TellLeftoverBackups(fileName);
  const TLoadedForm loaded = LoadedForm();
  // The lines go back in the form they were read in: UTF-16 lines are held as UTF-8.
  const TSaveForm form{
      m_textSettings.lineBreaks == TLineBreakChoice::AsLoaded ? loaded.lineBreak : TLineBreak::CrLf,
      loaded.byteOrderMark, loaded.form, QtTranscoders()};
  std::string warning;
  m_work->Save([&](const TLineList& lines) { warning = SaveLinesToFile(lines, fileName, form); });
  // The new text is in place, but something is left for the user to see to.
  if (!warning.empty()) m_dialogs.ShowMessage(messages::BackupLeftAfterSave(FileNameText(warning)));
}

void TForm1::TellLeftoverBackups(const std::string& fileName) {
  const std::vector<std::string> backups = LeftoverBackups({fileName}).front();
  if (backups.empty()) return;
  QStringList paths;
  for (const std::string& backup : backups) paths.append(FileNameText(backup));
  m_dialogs.ShowMessage(
      messages::LeftoverBackups(FileNameText(fileName), paths.join(QLatin1Char('\n'))));
}

TLoadedForm TForm1::LoadedForm() const {
  const auto* form = std::any_cast<TLoadedForm>(&m_work->Note());
  return form != nullptr ? *form : TLoadedForm{};
}

const TEncoding& TForm1::ChosenEncoding() const { return EncodingNamed(m_textSettings.encoding); }

const TEncoding& TForm1::ChosenFallback() const { return FallbackNamed(m_textSettings.fallback); }

const TEncoding& TForm1::LinesEncoding() const { return LinesEncoding(LoadedForm()); }

const TEncoding& TForm1::LinesEncoding(const TLoadedForm& form) const {
  return EncodingOfFile(ChosenEncoding(), form.form, ChosenFallback());
}

void TForm1::ApplyEncoding() {
  const TEncoding& encoding = LinesEncoding();
  m_model->SetEncoding(encoding);
  m_panel->SetEncoding(encoding);
  m_inspector->SetEncoding(encoding);
  UpdateTextMenu();
}

void TForm1::ChooseText(const TTextSettings& settings) {
  const TTextSettings before = m_textSettings;
  m_textSettings = settings;
  m_textChosen = true;  // stored by the close step, which alone writes the settings file
  ApplyEncoding();
  if (settings.encoding == before.encoding && settings.fallback == before.fallback) return;
  const TSession& session = m_work->Session();
  if (session.file.empty() || !session.steps.empty() || session.broken != TSessionBreak::None) {
    return;
  }
  // The lines are the file as loaded. Where the new choice reads its bytes otherwise (UTF-16
  // cut at its first 0 byte when read as single bytes, a byte order mark), the file is read
  // anew, as long as it is the file that was read: a load like any other, which undo takes
  // back. Otherwise the same bytes are lines as they were, now shown in the new encoding.
  // A judged choice may read the file otherwise than it was read, unless only its fallback
  // changed.
  const std::optional<TByteForm> reads = ChosenEncoding().form;
  const bool sameBytes =
      reads ? ReadsTheSameLines(*reads, LoadedForm(),
                                Lines().LineCount() > 0 ? Lines().LineAt(0) : std::string_view())
            : settings.encoding == before.encoding;
  if (sameBytes) {
    m_work->FollowEncoding(ChosenEncoding().name, ChosenFallback().name);
    UpdateTextMenu();
  } else if (const std::optional<TFileState> state = LoadedForm().state;
             state && FileStateOf(session.file) == state) {
    LoadFile(std::string(session.file));
  }
}

QMenu* TForm1::TextMenu() {
  UpdateTextMenu();
  return m_textMenu;
}

// Each choice's action knows its choice by its group: the encodings' and the fallbacks' carry
// their row of the table, the line breaks' their choice.
void TForm1::CreateTextMenu() {
  m_textMenu = new QMenu(this);
  QMenu* encoding = m_textMenu->addMenu(messages::EncodingMenu());
  m_encodingChoices = new QActionGroup(m_textMenu);
  // A row of the table of encodings in menu and group: choosing it sets its name as `field` of
  // the text settings.
  const auto addEncodingRow = [this](QMenu* menu, QActionGroup* group, std::size_t row,
                                     std::string TTextSettings::*field) {
    const TEncoding& choice = Encodings()[row];
    QAction* action = menu->addAction(
        QString::fromUtf8(choice.caption.data(), static_cast<qsizetype>(choice.caption.size())));
    action->setCheckable(true);
    action->setData(static_cast<int>(row));
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, &choice, field] {
      RunGuarded([&] {
        TTextSettings settings = m_textSettings;
        settings.*field = choice.name;
        ChooseText(settings);
      });
    });
  };
  for (std::size_t row = 0; row < Encodings().size(); ++row) {
    addEncodingRow(encoding, m_encodingChoices, row, &TTextSettings::encoding);
  }
  QAction* ofFile = encoding->addAction(QString());
  ofFile->setObjectName(QStringLiteral("EncodingOfFile"));
  ofFile->setEnabled(false);
  // What "Определять по файлу" reads a file in that is neither UTF-8 nor UTF-16.
  QMenu* fallback = encoding->addMenu(messages::FallbackMenu());
  m_fallbackChoices = new QActionGroup(m_textMenu);
  for (std::size_t row = 0; row < Encodings().size(); ++row) {
    if (IsOneBytePerCharacter(Encodings()[row])) {
      addEncodingRow(fallback, m_fallbackChoices, row, &TTextSettings::fallback);
    }
  }
  QMenu* lineBreaks = m_textMenu->addMenu(messages::LineBreaksMenu());
  m_lineBreakChoices = new QActionGroup(m_textMenu);
  const std::pair<QString, TLineBreakChoice> breakRows[] = {
      {messages::LineBreaksCrLf(), TLineBreakChoice::CrLf},
      {messages::LineBreaksAsLoaded(), TLineBreakChoice::AsLoaded}};
  for (const auto& [text, choice] : breakRows) {
    QAction* action = lineBreaks->addAction(text);
    action->setCheckable(true);
    action->setData(static_cast<int>(choice));
    m_lineBreakChoices->addAction(action);
    connect(action, &QAction::triggered, this, [this, choice = choice] {
      RunGuarded([&] {
        TTextSettings settings = m_textSettings;
        settings.lineBreaks = choice;
        ChooseText(settings);
      });
    });
  }
  // The window's own commands, with their keys (ui/window/window_actions.h).
  m_copyAsCommand = findChild<QAction*>(QStringLiteral("CopyAsCommand"));
  m_textMenu->addSeparator();
  m_textMenu->addAction(m_copyAsCommand);
  m_textMenu->addSeparator();
  m_textMenu->addAction(findChild<QAction*>(QStringLiteral("LineFilter")));
  m_textMenu->addAction(findChild<QAction*>(QStringLiteral("Replace")));
  m_textMenu->addAction(findChild<QAction*>(QStringLiteral("ExtractMatching")));
  QMenu* sorts = m_textMenu->addMenu(messages::SortMenu());
  sorts->addAction(findChild<QAction*>(QStringLiteral("SortLines")));
  const std::pair<QString, std::function<void()>> sortRows[] = {
      {messages::DeleteDuplicatesMenuEntry(), [this] { m_listSorts->DeleteDuplicates(); }},
      {messages::SubtractListMenuEntry(),
       [this] { m_listSorts->CompareWithList(TOperationId::SubtractList); }},
      {messages::IntersectListMenuEntry(),
       [this] { m_listSorts->CompareWithList(TOperationId::IntersectList); }}};
  for (const auto& [text, run] : sortRows) {
    QAction* action = sorts->addAction(text);
    connect(action, &QAction::triggered, this, [this, run = run] { RunGuarded(run); });
  }
  m_textMenu->addSeparator();
  const std::pair<QString, TOperationId> plainRows[] = {
      {messages::TrimSpacesMenuEntry(), TOperationId::TrimSpaces},
      {messages::DeleteBlankLinesMenuEntry(), TOperationId::DeleteBlankLines},
      {messages::UpperCaseMenuEntry(), TOperationId::UpperCase},
      {messages::LowerCaseMenuEntry(), TOperationId::LowerCase}};
  for (const auto& [text, id] : plainRows) {
    QAction* action = m_textMenu->addAction(text);
    action->setObjectName(QString::fromUtf8(OperationOf(id).name.data(),
                                            static_cast<qsizetype>(OperationOf(id).name.size())));
    connect(action, &QAction::triggered, this,
            [this, id = id] { RunGuarded([&] { RunPlainRewrite(id); }); });
  }
}

std::variant<std::string, QString> TForm1::SessionCommandText() const {
  return SessionCommand(m_work->Session(), {LoadedForm(), m_textSettings.lineBreaks});
}

void TForm1::CopyAsCommand() {
  const std::variant<std::string, QString> command = SessionCommandText();
  if (const auto* reason = std::get_if<QString>(&command)) {
    m_dialogs.ShowMessage(messages::CopyAsCommandRefused(*reason));
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(std::get<std::string>(command)));
}

void TForm1::UpdateTextMenu() {
  if (m_textMenu == nullptr) return;
  for (QAction* action : m_encodingChoices->actions()) {
    action->setChecked(&Encodings()[action->data().toUInt()] == &ChosenEncoding());
  }
  for (QAction* action : m_fallbackChoices->actions()) {
    action->setChecked(&Encodings()[action->data().toUInt()] == &ChosenFallback());
  }
  for (QAction* action : m_lineBreakChoices->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(m_textSettings.lineBreaks));
  }
  const std::variant<std::string, QString> command = SessionCommandText();
  const auto* reason = std::get_if<QString>(&command);
  m_copyAsCommand->setText(reason != nullptr ? messages::CopyAsCommandRefused(*reason)
                                             : messages::CopyAsCommand());
  if (auto* ofFile = m_textMenu->findChild<QAction*>(QStringLiteral("EncodingOfFile"))) {
    ofFile->setVisible(IsJudged(ChosenEncoding()));
    const std::string_view caption = LinesEncoding().caption;
    ofFile->setText(messages::EncodingOfFile(
        QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()))));
  }
}

bool TForm1::RunGuarded(const std::function<void()>& handler) {
  return vellumtrim::RunGuarded(&m_dialogs, handler);
}

void TForm1::ConnectClick(QAbstractButton* button, void (TForm1::*handler)(QObject*)) {
  connect(button, &QAbstractButton::clicked, this,
          [this, button, handler] { RunGuarded([&] { (this->*handler)(button); }); });
}

void TForm1::ListBox1MouseMove(QObject* /*sender*/, Qt::KeyboardModifiers /*shift*/, int x, int y) {
  m_inspector->PointAt(QPoint(x, y));
}

void TForm1::ListBox1MouseUp(QObject* /*sender*/, Qt::MouseButton button,
                             Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
  if (button == Qt::RightButton) m_inspector->Toggle();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_anchors.Apply(size());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (RunGuarded([this] { FormClose(this); })) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedFileNames(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedFileNames(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  std::optional<std::vector<std::string>> names = DroppedFileNames(event->mimeData());
  if (!names) return;
  event->acceptProposedAction();
  // Handled once the drop is over, so that the program the files came from is not held up
  // while the file loads or a message box waits for the user.
  QTimer::singleShot(0, this, [this, names = std::move(*names)] {
    RunGuarded([&] { HandleDroppedFiles(names); });
  });
}

}  // namespace vellumtrim
