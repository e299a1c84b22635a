/*
 * Builds the program's modal dialogs out of Qt widgets, runs them and hands back what the user
 * settled on as plain values. A typical question is built by a Build function that fills the
 * fields from a start choice and gives them object names, run with exec(), and read back by
 * finding the fields under those same names, so a name changed in one place must change in the
 * other. In the dialogs with a preview the same reading also happens while they are open:
 * AddFigure reads the whole choice at each change of a field and passes it on. All fields must
 * therefore exist before AddFigure is called. The built dialogs belong to the caller through
 * unique_ptr, and their widgets belong to the dialog as Qt children.
 */
#include "ui/dialogs/qt_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "text/file_names.h"
#include "text/messages.h"
#include "ui/dialogs/figure_label.h"
#include "ui/window/one_line_field.h"

namespace vellumtrim {
namespace {

// The limit for both ways of counting; BuildInputDialog decides whether it is applied to UTF-16
// units or to code points.
constexpr int kInputMaxLength = 255;

// Nothing comes back both on cancel and when the dialog is accepted with no name selected;
// otherwise the first selected name is turned from text into file system bytes.
std::optional<std::string> RunFileDialog(TFileDialogKind kind, const std::string& start) {
  const std::unique_ptr<QFileDialog> dialog = BuildFileDialog(kind, start);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return FileNameBytes(chosen.front());
}

// The common form of the message and error boxes, which differ in their icon alone.
std::unique_ptr<QMessageBox> BuildOkBox(QMessageBox::Icon icon, const QString& title,
                                        const QString& text) {
  auto box = std::make_unique<QMessageBox>(icon, title, DisplayLineBreaks(text), QMessageBox::Ok);
  // Without this Qt guesses the format, and a text that looks like markup, such as a quoted line
  // with tags in it, would be rendered instead of shown as it is.
  box->setTextFormat(Qt::PlainText);
  // The program's own word, whatever the toolkit's translation calls the button.
  box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  // OK is both the default and the escape button, so Enter, Escape and the close box all end the
  // box the same way.
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

// How the buttons of a dialog are worded: as the program has always worded its one-line input
// dialog, or in the toolkit's translation, as the dialogs added since.
enum class TButtonWords { Fixed, Translated };

// "OK", the default, accepts the dialog and "Cancel" rejects it.
QDialogButtonBox* OkCancelButtons(QDialog& dialog, TButtonWords words) {
  // Owned by the dialog; the caller still has to put it into the layout, below everything added
  // before it.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  if (words == TButtonWords::Fixed) {
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  }
  // Enter in an edit box presses the dialog's default button, so the user can type and confirm
  // without leaving the field.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

// Under the fields of a dialog, the line that tells what its choice would do: asked of
// `preview` whenever a field changes, and once as the dialog opens. An answer that comes once
// the dialog has gone is dropped.
template <typename TChoice>
void AddFigure(QDialog& dialog, QVBoxLayout& layout, const char* name,
               const TChoicePreview<TChoice>& preview, TChoice (*choiceOf)(const QDialog&)) {
  // An empty std::function would throw when called, so without a preview the dialog gets no figure
  // line and no connections.
  if (!preview) return;
  auto* figure = new TFigureLabel(&dialog);
  figure->setObjectName(QLatin1String(name));
  figure->setTextFormat(Qt::PlainText);
  figure->setWordWrap(true);
  // Wide enough for a count, so that the dialog does not change its width as the figure does.
  figure->setMinimumWidth(figure->fontMetrics().horizontalAdvance(QString(48, u'0')));
  layout.addWidget(figure);
  // The preview is copied, because the signals fire long after this function's reference to it has
  // ended. The dialog can be held by reference: the connections have the figure, its child, as
  // their context, and so end with the dialog.
  const auto ask = [&dialog, figure, preview, choiceOf] {
    // The choice is read anew from the widgets on each call, so the preview gets all fields as
    // they stand now, not just the one that changed.
    preview(choiceOf(dialog),
            [shown = QPointer<TFigureLabel>(figure)](const QString& text, bool final) {
              if (shown) shown->ShowFigure(text, final);
            });
  };
  // Finds just the fields that exist at this moment; one added to the dialog after this call would
  // change the choice without the figure being asked for again.
  for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
    QObject::connect(field, &QLineEdit::textChanged, figure, ask);
  }
  // Covers check boxes and radio buttons alike. Moving from one radio button to another toggles
  // both, so one click asks the preview twice; the later question replaces the earlier one, as
  // TChoicePreview allows.
  for (QAbstractButton* box : dialog.findChildren<QAbstractButton*>()) {
    // Plain push buttons never toggle and are passed over; what the e-mail button does reaches the
    // figure through the text it sets.
    if (box->isCheckable()) QObject::connect(box, &QAbstractButton::toggled, figure, ask);
  }
  // The fields were filled in before the connections were made, so no signal has told the preview
  // about the start choice yet.
  ask();
}

}  // namespace

// Open and save differ only in the accept mode; the file mode, the filter and the absence of an
// overwrite question are the same for both.
std::unique_ptr<QFileDialog> BuildFileDialog(TFileDialogKind kind, const std::string& start) {
  auto dialog = std::make_unique<QFileDialog>();
  const bool open = kind == TFileDialogKind::Open;
  dialog->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // A typed name is taken as it is, even when no such file exists yet.
  dialog->setFileMode(QFileDialog::AnyFile);
  // Accepting the name of an existing file closes the dialog at once; a question about
  // overwriting, if wanted, is the caller's to ask.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  // "*" rather than "*.*": on this platform many files have no extension at all.
  dialog->setNameFilter(QStringLiteral("all files (*)"));
  // With no default suffix nothing is appended to a typed name: "list" stays "list".
  dialog->setDefaultSuffix(QString());
  if (!start.empty()) {
    // A relative name is resolved against the current folder: with "data/a.txt" and the current
    // folder /home/u, the dialog opens on /home/u/data with a.txt selected. An empty start skips
    // this and leaves the folder to Qt.
    const QFileInfo startInfo(FileNameText(start));
    dialog->setDirectory(startInfo.absolutePath());
    dialog->selectFile(startInfo.fileName());
  }
  return dialog;
}

// Enter answers Yes, while Escape and the close box answer No, so TQtDialogs::Confirm returns true
// only for a Yes.
std::unique_ptr<QMessageBox> BuildConfirmBox(const QString& text) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                                    DisplayLineBreaks(text), QMessageBox::Yes | QMessageBox::No);
  // Keeps Qt from taking a text that looks like markup for rich text.
  box->setTextFormat(Qt::PlainText);
  box->button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
  box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

std::unique_ptr<QMessageBox> BuildMessageBox(const QString& title, const QString& text) {
  return BuildOkBox(QMessageBox::NoIcon, title, text);
}

std::unique_ptr<QMessageBox> BuildErrorBox(const QString& title, const QString& text) {
  return BuildOkBox(QMessageBox::Critical, title, text);
}

// The label and the edit box are all it holds; InputLine fetches the answer by the name
// "InputEdit" after the dialog has closed.
std::unique_ptr<QDialog> BuildInputDialog(const QString& caption, const QString& prompt,
                                          TInputCount count) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(caption);
  auto* layout = new QVBoxLayout(dialog.get());
  auto* label = new QLabel(prompt, dialog.get());
  label->setTextFormat(Qt::PlainText);
  auto* edit = new QLineEdit(dialog.get());
  edit->setObjectName(QStringLiteral("InputEdit"));
  // The two limits part only beyond U+FFFF. Such a character takes two UTF-16 units, so
  // setMaxLength(255) would stop after 127 of them, where the code point count is meant to allow
  // 255.
  if (count == TInputCount::EditUnits) {
    edit->setMaxLength(kInputMaxLength);
    KeepOnOneLine(*edit);
  } else {
    // The box's own limit counts UTF-16 units, two for a character beyond U+FFFF.
    KeepOnOneLine(*edit, kInputMaxLength);
  }
  QDialogButtonBox* buttons = OkCancelButtons(*dialog, TButtonWords::Fixed);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  // Not resizable: the layout fixes the size.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return dialog;
}

// Fills the fields from `start`; LineFilterChoiceOf is its inverse and reads the same object names
// back.
std::unique_ptr<QDialog> BuildLineFilterDialog(const TLineFilterChoice& start,
                                               const TChoicePreview<TLineFilterChoice>& preview) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(messages::LineFilterCaption());
  auto* layout = new QVBoxLayout(dialog.get());
  auto* label = new QLabel(dialog.get());
  label->setObjectName(QStringLiteral("FilterTextLabel"));
  auto* edit = new QLineEdit(start.text, dialog.get());
  edit->setObjectName(QStringLiteral("FilterText"));
  KeepOnOneLine(*edit);
  label->setBuddy(edit);
  // Adds a button below the previous one, so the order of the calls is the order on screen. The
  // state is set before AddFigure connects anything, so filling in the dialog asks the preview
  // nothing.
  const auto add = [&](QAbstractButton* button, const char* name, bool checked) {
    button->setObjectName(QLatin1String(name));
    button->setChecked(checked);
    layout->addWidget(button);
  };
  layout->addWidget(label);
  layout->addWidget(edit);
  // Radio buttons with the same parent exclude one another, and these two start with opposite
  // states, so exactly one is checked at any time.
  add(new QRadioButton(messages::LineFilterKeep(), dialog.get()), "FilterKeep", !start.deletes);
  add(new QRadioButton(messages::LineFilterDelete(), dialog.get()), "FilterDelete", start.deletes);
  add(new QCheckBox(messages::LineFilterIgnoreCase(), dialog.get()), "FilterIgnoreCase",
      start.ignoreCase);
  auto* regex = new QCheckBox(messages::LineFilterRegex(), dialog.get());
  add(regex, "FilterRegex", start.regex);
  // The caption of the edit box follows the regex box. It captures the label by value because it
  // runs as a slot after this function has returned.
  const auto nameText = [label](bool pattern) {
    label->setText(pattern ? messages::LineFilterPatternLabel() : messages::LineFilterTextLabel());
  };
  // `toggled` reports changes only, so the label, created without text, gets its first caption
  // here.
  nameText(start.regex);
  QObject::connect(regex, &QCheckBox::toggled, label, nameText);
  // Called after the last field, which it has to find and read, and before the buttons, so that
  // the figure stands between the two.
  AddFigure(*dialog, *layout, "FilterFigure", preview, &LineFilterChoiceOf);
  QDialogButtonBox* buttons = OkCancelButtons(*dialog, TButtonWords::Translated);
  layout->addWidget(buttons);
  // The dialog keeps to the size its layout asks for: the user cannot resize it, but it grows when
  // the figure wraps onto another line.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // With the old text selected, the first key typed replaces it, while Enter alone accepts it
  // again.
  edit->selectAll();
  edit->setFocus();
  return dialog;
}

// Needs a dialog made by BuildLineFilterDialog, since the fields found by name are used without a
// check. "FilterKeep" is not read: it is the opposite of "FilterDelete".
TLineFilterChoice LineFilterChoiceOf(const QDialog& dialog) {
  const auto checked = [&](const char* name) {
    return dialog.findChild<QAbstractButton*>(QLatin1String(name))->isChecked();
  };
  // The values go by position into text, deletes, ignoreCase and regex, so their order must follow
  // the members of TLineFilterChoice; swapped flags would still compile.
  return {dialog.findChild<QLineEdit*>(QStringLiteral("FilterText"))->text(),
          checked("FilterDelete"), checked("FilterIgnoreCase"), checked("FilterRegex")};
}

// Laid out like the line filter dialog, with a second edit box for the replacement;
// ReplaceChoiceOf reads it back.
std::unique_ptr<QDialog> BuildReplaceDialog(const TReplaceChoice& start,
                                            const TChoicePreview<TReplaceChoice>& preview) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(messages::ReplaceCaption());
  auto* layout = new QVBoxLayout(dialog.get());
  // Takes a label already made, ties it to the new box as its buddy and stacks both, so that a
  // shortcut in the label's text moves the focus to the box.
  const auto addField = [&](const QString& text, const char* name, QLabel* label) {
    auto* edit = new QLineEdit(text, dialog.get());
    edit->setObjectName(QLatin1String(name));
    KeepOnOneLine(*edit);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
  };
  auto* textLabel = new QLabel(dialog.get());
  QLineEdit* text = addField(start.text, "ReplaceText", textLabel);
  QLineEdit* with =
      addField(start.with, "ReplaceWith", new QLabel(messages::ReplaceWithLabel(), dialog.get()));
  const auto addBox = [&](const QString& caption, const char* name, bool checked) {
    auto* box = new QCheckBox(caption, dialog.get());
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    layout->addWidget(box);
    return box;
  };
  addBox(messages::LineFilterIgnoreCase(), "ReplaceIgnoreCase", start.ignoreCase);
  QCheckBox* regex = addBox(messages::LineFilterRegex(), "ReplaceRegex", start.regex);
  // The regex box changes two things at once: the caption of the search field, and the hint about
  // groups on the replacement field, which is cleared again for plain text.
  const auto namePattern = [textLabel, with](bool pattern) {
    textLabel->setText(pattern ? messages::ReplacePatternLabel() : messages::ReplaceTextLabel());
    with->setToolTip(pattern ? messages::ReplaceGroupsHint() : QString());
  };
  namePattern(start.regex);
  QObject::connect(regex, &QCheckBox::toggled, textLabel, namePattern);
  AddFigure(*dialog, *layout, "ReplaceFigure", preview, &ReplaceChoiceOf);
  layout->addWidget(OkCancelButtons(*dialog, TButtonWords::Translated));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  text->selectAll();
  text->setFocus();
  return dialog;
}

// Needs a dialog made by BuildReplaceDialog; the order of the values in the result is that of the
// members of TReplaceChoice.
TReplaceChoice ReplaceChoiceOf(const QDialog& dialog) {
  const auto text = [&](const char* name) {
    return dialog.findChild<QLineEdit*>(QLatin1String(name))->text();
  };
  const auto checked = [&](const char* name) {
    return dialog.findChild<QAbstractButton*>(QLatin1String(name))->isChecked();
  };
  return {text("ReplaceText"), text("ReplaceWith"), checked("ReplaceIgnoreCase"),
          checked("ReplaceRegex")};
}

// The pattern here is always a regular expression, so there is no box for that and the label never
// changes.
std::unique_ptr<QDialog> BuildExtractDialog(const TExtractChoice& start,
                                            const TChoicePreview<TExtractChoice>& preview) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(messages::ExtractCaption());
  auto* layout = new QVBoxLayout(dialog.get());
  auto* label = new QLabel(messages::ExtractPatternLabel(), dialog.get());
  auto* pattern = new QLineEdit(start.pattern, dialog.get());
  pattern->setObjectName(QStringLiteral("ExtractPattern"));
  KeepOnOneLine(*pattern);
  label->setBuddy(pattern);
  auto* email = new QPushButton(messages::ExtractEmailButton(), dialog.get());
  email->setObjectName(QStringLiteral("ExtractEmail"));
  // Push buttons in a dialog are auto-default and would take the default role from OK while they
  // have the focus.
  email->setAutoDefault(false);
  QObject::connect(email, &QPushButton::clicked, pattern, [pattern] {
    // Replaces whatever was typed. The change raises textChanged, so the figure is asked for the
    // new pattern just as if the user had typed it.
    pattern->setText(
        QString::fromUtf8(kEmailPattern.data(), static_cast<qsizetype>(kEmailPattern.size())));
    pattern->setFocus();
  });
  auto* ignoreCase = new QCheckBox(messages::LineFilterIgnoreCase(), dialog.get());
  ignoreCase->setObjectName(QStringLiteral("ExtractIgnoreCase"));
  ignoreCase->setChecked(start.ignoreCase);
  layout->addWidget(label);
  layout->addWidget(pattern);
  layout->addWidget(email, 0, Qt::AlignLeft);
  layout->addWidget(ignoreCase);
  AddFigure(*dialog, *layout, "ExtractFigure", preview, &ExtractChoiceOf);
  layout->addWidget(OkCancelButtons(*dialog, TButtonWords::Translated));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  pattern->selectAll();
  pattern->setFocus();
  return dialog;
}

// Needs a dialog made by BuildExtractDialog, whose object names it relies on.
TExtractChoice ExtractChoiceOf(const QDialog& dialog) {
  return {dialog.findChild<QLineEdit*>(QStringLiteral("ExtractPattern"))->text(),
          dialog.findChild<QAbstractButton*>(QStringLiteral("ExtractIgnoreCase"))->isChecked()};
}

namespace {

// The sort dialog's choices of order, with the names of their buttons.
struct TSortOrderRow {
  // `name` is the object name under which SortChoiceOf finds the button again, `text` the caption
  // the user sees.
  TSortOrder order;
  const char* name;
  QString text;
};

// BuildSortDialog and SortChoiceOf both walk this table, so a new order needs its row here to be
// offered and read back; the rows' order is the order on screen.
std::vector<TSortOrderRow> SortOrderRows() {
  return {{TSortOrder::Language, "SortLanguage", messages::SortByLanguage()},
          {TSortOrder::Bytes, "SortBytes", messages::SortByBytes()},
          {TSortOrder::Number, "SortNumber", messages::SortByNumber()},
          {TSortOrder::Natural, "SortNatural", messages::SortNaturally()}};
}

}  // namespace

// Has no preview, unlike the other choice dialogs, so the choice is read only once, by
// SortChoiceOf after OK.
std::unique_ptr<QDialog> BuildSortDialog(const TSortChoice& start) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(messages::SortCaption());
  auto* layout = new QVBoxLayout(dialog.get());
  for (const TSortOrderRow& row : SortOrderRows()) {
    auto* button = new QRadioButton(row.text, dialog.get());
    button->setObjectName(QString::fromLatin1(row.name));
    // Checks the one row that equals the start order; the shared parent makes the buttons
    // exclusive from then on.
    button->setChecked(row.order == start.order);
    layout->addWidget(button);
  }
  auto* reverse = new QCheckBox(messages::SortReverse(), dialog.get());
  reverse->setObjectName(QStringLiteral("SortReverse"));
  reverse->setChecked(start.reverse);
  auto* ignoreCase = new QCheckBox(messages::LineFilterIgnoreCase(), dialog.get());
  ignoreCase->setObjectName(QStringLiteral("SortIgnoreCase"));
  ignoreCase->setChecked(start.ignoreCase);
  // A number knows no letter case.
  auto* number = dialog->findChild<QAbstractButton*>(QStringLiteral("SortNumber"));
  // The connection below acts on later changes only, so a dialog that opens with the order Number
  // needs the box disabled here.
  ignoreCase->setEnabled(!number->isChecked());
  QObject::connect(number, &QAbstractButton::toggled, ignoreCase,
                   [ignoreCase](bool checked) { ignoreCase->setEnabled(!checked); });
  layout->addWidget(reverse);
  layout->addWidget(ignoreCase);
  layout->addWidget(OkCancelButtons(*dialog, TButtonWords::Translated));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return dialog;
}

TSortChoice SortChoiceOf(const QDialog& dialog) {
  TSortChoice choice;
  for (const TSortOrderRow& row : SortOrderRows()) {
    // The buttons exclude one another, so at most one row matches; if none did, the order would
    // stay at Language, the default.
    if (dialog.findChild<QAbstractButton*>(QString::fromLatin1(row.name))->isChecked()) {
      choice.order = row.order;
    }
  }
  choice.reverse = dialog.findChild<QAbstractButton*>(QStringLiteral("SortReverse"))->isChecked();
  const auto* ignoreCase = dialog.findChild<QAbstractButton*>(QStringLiteral("SortIgnoreCase"));
  // A disabled box keeps its tick, so the tick alone is not enough. Opened with Number and
  // ignoreCase true, the box is ticked but disabled and the answer is false; going back to another
  // order brings the tick back into effect.
  choice.ignoreCase = ignoreCase->isEnabled() && ignoreCase->isChecked();
  return choice;
}

// Turns each kind of line break into one "\n". The pairs must go before the lone "\r", or "a\n\rb"
// would get two breaks instead of one. Mixed runs come out right too: "a\r\n\r\nb" becomes
// "a\r\n\nb" in the first step and "a\n\nb" in the second.
QString DisplayLineBreaks(QString text) {
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

std::optional<std::string> TQtDialogs::AskOpenFileName(const std::string& start) {
  return RunFileDialog(TFileDialogKind::Open, start);
}

std::optional<std::string> TQtDialogs::AskSaveFileName(const std::string& start) {
  return RunFileDialog(TFileDialogKind::Save, start);
}

bool TQtDialogs::Confirm(const QString& text) {
  // The box is a temporary that lives to the end of the full expression, and so through exec(),
  // which returns the standard button pressed.
  return BuildConfirmBox(text)->exec() == QMessageBox::Yes;
}

void TQtDialogs::ShowMessage(const QString& text) { BuildMessageBox(m_title, text)->exec(); }

void TQtDialogs::ShowError(const QString& text) { BuildErrorBox(m_title, text)->exec(); }

QString TQtDialogs::InputLine(const QString& caption, const QString& prompt, TInputCount count) {
  const std::unique_ptr<QDialog> dialog = BuildInputDialog(caption, prompt, count);
  // Cancel gives a null string, which is also empty, so a caller that tests isEmpty() sees no
  // difference between Cancel and OK on an empty box.
  if (dialog->exec() != QDialog::Accepted) return QString();
  return dialog->findChild<QLineEdit*>(QStringLiteral("InputEdit"))->text();
}

std::optional<TLineFilterChoice> TQtDialogs::AskLineFilter(
    const TLineFilterChoice& start, const TChoicePreview<TLineFilterChoice>& preview) {
  const std::unique_ptr<QDialog> dialog = BuildLineFilterDialog(start, preview);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  // exec() only hides the dialog on return; its widgets live until the unique_ptr goes, so they
  // can still be read here.
  return LineFilterChoiceOf(*dialog);
}

std::optional<TReplaceChoice> TQtDialogs::AskReplace(
    const TReplaceChoice& start, const TChoicePreview<TReplaceChoice>& preview) {
  const std::unique_ptr<QDialog> dialog = BuildReplaceDialog(start, preview);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return ReplaceChoiceOf(*dialog);
}

std::optional<TExtractChoice> TQtDialogs::AskExtract(
    const TExtractChoice& start, const TChoicePreview<TExtractChoice>& preview) {
  const std::unique_ptr<QDialog> dialog = BuildExtractDialog(start, preview);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return ExtractChoiceOf(*dialog);
}

std::optional<TSortChoice> TQtDialogs::AskSort(const TSortChoice& start) {
  const std::unique_ptr<QDialog> dialog = BuildSortDialog(start);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return SortChoiceOf(*dialog);
}

// exec() runs an event loop of its own, in which the process's state changes arrive while the
// dialog blocks the caller.
bool TQtDialogs::WaitForProcess(QProcess& process, const QString& text) {
  if (process.state() == QProcess::NotRunning) return true;
  QDialog dialog;
  dialog.setWindowTitle(m_title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(text, &dialog);
  label->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(label);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Cancel, Escape and the close box all reject the dialog; none of them touches the process.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Not only `finished`: a process that fails to start after the dialog opened never sends it.
  QObject::connect(&process, &QProcess::stateChanged, &dialog,
                   [&dialog](QProcess::ProcessState state) {
                     // The dialog is the connection's context, so the connection ends with it, and
                     // a process that outlives a cancelled wait does not call into a dialog that
                     // is gone.
                     if (state == QProcess::NotRunning) dialog.accept();
                   });
  // The process may have ended between the check above and the connection.
  if (process.state() == QProcess::NotRunning) return true;
  // The state is checked again after a rejection: if the process ended just as the user cancelled,
  // the answer is still true and the caller has nothing left to end.
  return dialog.exec() == QDialog::Accepted || process.state() == QProcess::NotRunning;
}

}  // namespace vellumtrim
