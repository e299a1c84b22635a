#include "ui/panel/action_panel.h"

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <climits>

#include "core/errors.h"
#include "text/error_text.h"
#include "text/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/window/error_report.h"
#include "ui/window/one_line_field.h"
#include "ui/window/speed_button.h"

namespace vellumtrim {
namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kRejected = 27;

// A key press that puts characters into a line edit: it carries printable text (or a
// backspace) and is no Ctrl shortcut. Tab, Enter, Escape, Delete and the shortcuts (copy,
// paste, undo, ...) are commands to the field, not typed characters.
bool TypesCharacters(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ||
      (modifiers & Qt::MetaModifier)) {
    return false;
  }
  for (const QChar c : text) {
    if (!c.isPrint() && c.unicode() != kBackspace) return false;
  }
  return true;
}

// Forgets the field's own undo and redo; its text, cursor and selection stay as they are.
void ForgetUndo(QLineEdit& field) {
  if (!field.isUndoAvailable() && !field.isRedoAvailable()) return;
  const int cursor = field.cursorPosition();
  const int start = field.selectionStart();
  const int length = field.selectionLength();
  field.setText(field.text());  // a text set is a new start: the history goes with it
  if (start < 0) {
    field.setCursorPosition(cursor);
  } else if (cursor == start) {
    field.setSelection(start + length, -length);
  } else {
    field.setSelection(start, length);
  }
}

}  // namespace

TActionPanel::TActionPanel(QGroupBox& groupBox, const TShownLines& lines, TDialogs& dialogs)
    : QObject(&groupBox), m_lines(lines), m_dialogs(dialogs) {
  setObjectName(QStringLiteral("ActionPanel"));
  CreateControls(groupBox);
  m_lines.AddObserver(this);
}

TActionPanel::~TActionPanel() { m_lines.RemoveObserver(this); }

void TActionPanel::CommitTyping() {
  for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11,
                           Edit12, Edit13, Edit14}) {
    ForgetUndo(*field);
  }
}

void TActionPanel::CreateControls(QGroupBox& groupBox) {
  auto label = [&](const char* name, QRect rect, const QString& caption) {
    auto* control = new QLabel(caption, &groupBox);
    control->setObjectName(QLatin1String(name));
    control->setTextFormat(Qt::PlainText);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setGeometry(rect);
    return control;
  };
  auto edit = [&](const char* name, QRect rect, const QString& text) {
    auto* control = new QLineEdit(text, &groupBox);
    control->setObjectName(QLatin1String(name));
    control->setMaxLength(INT_MAX);  // no field limits its length
    control->setGeometry(rect);
    return control;
  };
  auto numberEdit = [&](const char* name, QRect rect, const QString& text) {
    QLineEdit* control = edit(name, rect, text);
    // Typed characters must come as key presses, where the digit filter sees them.
    control->setAttribute(Qt::WA_InputMethodEnabled, false);
    control->installEventFilter(this);
    return control;
  };
  auto button = [&](const char* name, QRect rect, const QString& caption) {
    return new TSpeedButton(&groupBox, name, caption, rect);
  };
  auto bevel = [&](const char* name, QRect rect) {
    auto* control = new QFrame(&groupBox);
    control->setObjectName(QLatin1String(name));
    control->setFrameShape(QFrame::HLine);
    control->setFrameShadow(QFrame::Sunken);
    control->setGeometry(rect);
    return control;
  };
  QFont narrow(QStringLiteral("Arial Narrow"));
  narrow.setPixelSize(12);

  // Row 1: the labels read as one sentence around Edit1 and Edit2.
  label("Label1", {6, 28, 147, 13}, QStringLiteral("Удалить каждую                  ю"));
  Edit1 = numberEdit("Edit1", {93, 25, 48, 21}, QStringLiteral("2"));
  label("Label2", {7, 50, 144, 13}, QStringLiteral("строку, начиная с                й"));
  Edit2 = numberEdit("Edit2", {99, 47, 43, 21}, QStringLiteral("1"));
  SpeedButton3 = button("SpeedButton3", {9, 72, 136, 17}, QString());
  bevel("Bevel1", {8, 104, 145, 2});
  // Row 2.
  label("Label3", {8, 120, 141, 13}, QStringLiteral("Добавить к каждой строке:"));
  SpeedButton6 = button("SpeedButton6", {8, 144, 65, 22}, QStringLiteral("В начало"));
  SpeedButton7 = button("SpeedButton7", {88, 144, 63, 22}, QStringLiteral("В конец"));
  bevel("Bevel2", {7, 176, 145, 2});
  // Row 3.
  label("Label4", {9, 183, 137, 13}, QStringLiteral("Удалить из каждой строки"));
  label("Label5", {6, 203, 38, 13}, QStringLiteral("первые"));
  Edit3 = numberEdit("Edit3", {51, 200, 33, 21}, QStringLiteral("2"));
  SpeedButton8 = button("SpeedButton8", {88, 200, 64, 21}, QStringLiteral("символов"));
  label("Label12", {6, 227, 45, 13}, QStringLiteral("последн."));
  Edit12 = numberEdit("Edit12", {51, 224, 33, 21}, QStringLiteral("2"));
  SpeedButton16 = button("SpeedButton16", {88, 224, 64, 21}, QStringLiteral("символов"));
  Edit13 = numberEdit("Edit13", {7, 249, 33, 21}, QStringLiteral("2"));
  // Two lines, "символов" above "начиная с". Wrapping would decide the break by the font's
  // widths, and the stand-in for the window's font needs a hair more than the label's 50
  // pixels for "начиная с", which would push "с" onto a third line out of sight.
  label("Label13", {42, 246, 50, 26}, QStringLiteral("символов\nначиная с"));
  Edit14 = numberEdit("Edit14", {95, 249, 33, 21}, QStringLiteral("2"));
  SpeedButton17 = button("SpeedButton17", {128, 249, 23, 22}, QString());
  bevel("Bevel3", {6, 276, 145, 2});
  // Row 4.
  label("Label9", {12, 280, 136, 13}, QStringLiteral("Оставить только строки с:"));
  Edit5 = edit("Edit5", {8, 295, 145, 21}, QStringLiteral("На складе"));
  SpeedButton11 = button("SpeedButton11", {8, 318, 145, 17}, QString());
  // Row 5.
  label("Label10", {11, 343, 127, 16}, QStringLiteral("Добавить ; после символов"))
      ->setFont(narrow);
  Edit10 = edit("Edit10", {10, 361, 143, 21}, QStringLiteral("товара"));
  SpeedButton13 = button("SpeedButton13", {8, 385, 145, 17}, QString());
  bevel("Bevel4", {8, 408, 145, 2});
  // Row 6: one marker field for both buttons.
  label("Label11", {11, 415, 135, 16}, QStringLiteral("Добавить ; перед символами"))
      ->setFont(narrow);
  Edit11 = edit("Edit11", {10, 433, 143, 21}, QStringLiteral(" шт"));
  SpeedButton14 = button("SpeedButton14", {8, 457, 125, 17}, QString());
  SpeedButton15 = button("SpeedButton15", {136, 457, 18, 17}, QString());
  // Row 7: the path fields overlap, each on top of the one before.
  SpeedButton12 =
      button("SpeedButton12", {9, 491, 145, 17}, QStringLiteral("spam addresses conversion:"));
  Edit6 = edit("Edit6", {9, 509, 145, 21}, QString());
  Edit7 = edit("Edit7", {9, 525, 145, 21}, QString());
  Edit8 = edit("Edit8", {9, 537, 145, 21}, QString());
  Edit9 = edit("Edit9", {9, 549, 145, 21}, QString());

  for (QLineEdit* field : {Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11}) {
    KeepOnOneLine(*field);
  }

  // Fields above labels and buttons, and each path field above the one before it.
  for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit12, Edit13, Edit14, Edit5, Edit10, Edit11,
                           Edit6, Edit7, Edit8, Edit9}) {
    field->raise();
  }

  ConnectClick(SpeedButton3, &TActionPanel::SpeedButton3Click);
  ConnectClick(SpeedButton6, &TActionPanel::SpeedButton6Click);
  ConnectClick(SpeedButton7, &TActionPanel::SpeedButton7Click);
  ConnectClick(SpeedButton8, &TActionPanel::SpeedButton8Click);
  ConnectClick(SpeedButton16, &TActionPanel::SpeedButton16Click);
  ConnectClick(SpeedButton17, &TActionPanel::SpeedButton17Click);
  ConnectClick(SpeedButton11, &TActionPanel::SpeedButton11Click);
  ConnectClick(SpeedButton13, &TActionPanel::SpeedButton13Click);
  ConnectClick(SpeedButton14, &TActionPanel::SpeedButton14Click);
  ConnectClick(SpeedButton15, &TActionPanel::SpeedButton15Click);
  ConnectClick(SpeedButton12, &TActionPanel::SpeedButton12Click);
}

void TActionPanel::ConnectClick(TSpeedButton* button, void (TActionPanel::*handler)(QObject*)) {
  connect(button, &TSpeedButton::clicked, this, [this, button, handler] {
    RunGuarded(&m_dialogs, [this, button, handler] { (this->*handler)(button); });
  });
}

void TActionPanel::ChainKeyboardOrder(QWidget* before) {
  QWidget* previous = before;
  for (QWidget* field :
       {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Edit3),
        static_cast<QWidget*>(Edit5), static_cast<QWidget*>(Edit6), static_cast<QWidget*>(Edit7),
        static_cast<QWidget*>(Edit8), static_cast<QWidget*>(Edit9), static_cast<QWidget*>(Edit10),
        static_cast<QWidget*>(Edit11), static_cast<QWidget*>(Edit12), static_cast<QWidget*>(Edit13),
        static_cast<QWidget*>(Edit14)}) {
    if (previous != nullptr) QWidget::setTabOrder(previous, field);
    previous = field;
  }
}

QString TActionPanel::AskLine(const QString& prompt) {
  // The answer becomes UTF-8 for UTF-8 lines: its limit counts the characters it will have.
  return m_dialogs.InputLine(
      messages::InputLineCaption(), prompt,
      IsOneBytePerCharacter(*m_encoding) ? TInputCount::EditUnits : TInputCount::CodePoints);
}

void TActionPanel::RunOperationOn(TOperationId id, const QString& first, const QString& second) {
  // Both texts are converted before the list is touched, the first first.
  const std::string firstBytes = TypedBytes(*m_encoding, first);
  const std::string secondBytes = TypedBytes(*m_encoding, second);
  const TStageOptions options{CharacterUnitOf(*m_encoding)};
  if (!m_listChange) return;
  try {
    m_listChange(
        [&](TLineList& lines) {
          RunOperation(lines, id, {firstBytes, secondBytes}, options);
        },
        TSessionStep{id, {firstBytes, secondBytes}, m_encoding});
  } catch (const EConvertError& error) {
    // A number that does not convert is quoted as the bytes it was given, in the lines'
    // encoding, which the error box reads as Windows-1251 unless told otherwise.
    if (m_encoding == &DefaultEncoding() || error.Encoding() != TMessageEncoding::Windows1251) {
      throw;
    }
    throw EConvertError(QuotingMessageAsUtf8(*m_encoding, error.what()), TMessageEncoding::Utf8);
  }
}

void TActionPanel::SpeedButton3Click(QObject*) {
  RunOperationOn(TOperationId::DeleteEveryNthLine, Edit1->text(), Edit2->text());
}

void TActionPanel::SpeedButton6Click(QObject*) {
  RunOperationOn(TOperationId::PrependToEachLine, AskLine(messages::PrependPrompt()));
}

void TActionPanel::SpeedButton7Click(QObject*) {
  RunOperationOn(TOperationId::AppendToEachLine, AskLine(messages::AppendPrompt()));
}

void TActionPanel::SpeedButton8Click(QObject*) {
  RunOperationOn(TOperationId::DeleteFirstChars, Edit3->text());
}

void TActionPanel::SpeedButton16Click(QObject*) {
  RunOperationOn(TOperationId::DeleteLastChars, Edit12->text());
}

void TActionPanel::SpeedButton17Click(QObject*) {
  RunOperationOn(TOperationId::DeleteCharsAt, Edit13->text(), Edit14->text());
}

void TActionPanel::SpeedButton11Click(QObject*) {
  RunOperationOn(TOperationId::KeepLinesContaining, Edit5->text());
}

void TActionPanel::SpeedButton13Click(QObject*) {
  RunOperationOn(TOperationId::InsertSemicolonAfter, Edit10->text());
}

void TActionPanel::SpeedButton14Click(QObject*) {
  RunOperationOn(TOperationId::InsertSemicolonBefore, Edit11->text());
}

void TActionPanel::SpeedButton15Click(QObject*) {
  RunOperationOn(TOperationId::InsertSemicolonBeforeFromColumn25, Edit11->text());
}

void TActionPanel::SpeedButton12Click(QObject*) {
  if (m_addressConversion) m_addressConversion();
}

void TActionPanel::Edit1KeyPress(QObject*, QChar& key) {
  const char16_t code = key.unicode();
  if ((code >= u'0' && code <= u'9') || code == kBackspace) return;
  key = QChar(kRejected);
}

bool TActionPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
  if (!TypesCharacters(keyEvent)) return false;
  for (QChar key : keyEvent.text()) {
    Edit1KeyPress(watched, key);
    if (key.unicode() == kRejected) return true;  // the field does not take it
  }
  return false;
}

}  // namespace vellumtrim
