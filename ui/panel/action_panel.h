#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "text/encodings.h"
#include "ui/list/shown_lines.h"
#include "ui/work/session.h"

class QEvent;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace vellumtrim {

class TDialogs;
class TForm1;
class TSpeedButton;

// The panel "Действия": the fields and buttons that run the editing operations over the whole
// line list. Its controls are children of the group box, at fixed places relative to the
// group box's top-left corner (96 dpi pixels), named by their objectName; nothing moves when
// the window is resized. The panel computes nothing: each handler reads its fields at the
// moment it runs and hands their texts, unchanged, to one operation. The controls are the
// panel's own; the window reaches the three path fields, and the address conversion drives
// the panel as a user would.
//
// Every change of the line list commits what was typed into the fields: their texts stay, and
// their own undo and redo histories are forgotten, so that the undo keys in a field undo the
// change of the list that the typing led to, until the field is typed into again.
class TActionPanel final : public QObject, private TLineListObserver {
  Q_OBJECT

 public:
  // Creates the controls inside groupBox. A press runs its handler through RunGuarded, so
  // that its error shows in the error box.
  TActionPanel(QGroupBox& groupBox, const TShownLines& lines, TDialogs& dialogs);
  ~TActionPanel() override;

  // Links the keyboard order: `before` (the list), then Edit1, Edit2, Edit3, Edit5, Edit6 ..
  // Edit14; with no other focusable control the order closes back to `before`.
  void ChainKeyboardOrder(QWidget* before);

  // What SpeedButton12Click runs; until set, the button does nothing.
  void SetAddressConversion(std::function<void()> run) { m_addressConversion = std::move(run); }

  // Runs a handler's operation on the list (or on a version of it that replaces it); the step
  // says which operation it is, with the bytes of its texts.
  using TListChange =
      std::function<void(const std::function<void(TLineList&)>&, const TSessionStep& step)>;
  // How the handlers run their operations on the list; until set, they change nothing.
  void SetListChange(TListChange change) { m_listChange = std::move(change); }
  // The lines' encoding: typed texts become its bytes, and the operations count its
  // characters (bytes, or UTF-8 sequences).
  void SetEncoding(const TEncoding& encoding) { m_encoding = &encoding; }

  // The handlers. Each reads its fields when it runs and ignores the sender. Field texts
  // become the operation's bytes in Windows-1251; a text holding a character that
  // Windows-1251 cannot hold throws EConvertError before any line changes. The operations'
  // own errors pass through.
  void SpeedButton3Click(QObject* sender);   // DeleteEveryNthLine(Edit1, Edit2)
  void SpeedButton6Click(QObject* sender);   // PrependToEachLine(the input dialog's answer)
  void SpeedButton7Click(QObject* sender);   // AppendToEachLine(the input dialog's answer)
  void SpeedButton8Click(QObject* sender);   // DeleteFirstChars(Edit3)
  void SpeedButton16Click(QObject* sender);  // DeleteLastChars(Edit12)
  void SpeedButton17Click(QObject* sender);  // DeleteCharsAt(Edit13, Edit14)
  void SpeedButton11Click(QObject* sender);  // KeepLinesContaining(Edit5)
  void SpeedButton13Click(QObject* sender);  // InsertSemicolonAfter(Edit10)
  void SpeedButton14Click(QObject* sender);  // InsertSemicolonBefore(Edit11)
  void SpeedButton15Click(QObject* sender);  // InsertSemicolonBeforeFromColumn25(Edit11)
  void SpeedButton12Click(QObject* sender);  // the address conversion

  // The digit filter of the six number fields, for one typed character: digits "0".."9"
  // and backspace (8) pass unchanged, every other character becomes 27 and is not taken.
  void Edit1KeyPress(QObject* sender, QChar& key);

  // The path fields of the address conversion: the mail file, the prepared file and the
  // converter's output; the settings file fills them at start and keeps them at close.
  QLineEdit& MailFileField() const { return *Edit6; }
  QLineEdit& PreparedFileField() const { return *Edit7; }
  QLineEdit& ConverterOutputField() const { return *Edit8; }

 protected:
  // Applies Edit1KeyPress to the characters typed into a number field.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend void RunAddressConversion(TForm1& form);

  void LinesReset() override { CommitTyping(); }
  void LinesChanged(int32_t, int32_t) override { CommitTyping(); }
  void CommitTyping();

  void CreateControls(QGroupBox& groupBox);
  void ConnectClick(TSpeedButton* button, void (TActionPanel::*handler)(QObject*));
  QString AskLine(const QString& prompt);
  // The operation of the catalogue over the list, with the field texts as its arguments.
  void RunOperationOn(TOperationId id, const QString& first, const QString& second = {});

  TShownLines m_lines;
  TDialogs& m_dialogs;
  std::function<void()> m_addressConversion;
  TListChange m_listChange;
  const TEncoding* m_encoding = &DefaultEncoding();

  // The controls that the handlers read or the window reaches, as the window's form names
  // them; the labels and separator lines are found by their objectName alone.
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  TSpeedButton* SpeedButton3;
  TSpeedButton* SpeedButton6;
  TSpeedButton* SpeedButton7;
  QLineEdit* Edit3;
  TSpeedButton* SpeedButton8;
  QLineEdit* Edit12;
  TSpeedButton* SpeedButton16;
  QLineEdit* Edit13;
  QLineEdit* Edit14;
  TSpeedButton* SpeedButton17;
  QLineEdit* Edit5;
  TSpeedButton* SpeedButton11;
  QLineEdit* Edit10;
  TSpeedButton* SpeedButton13;
  QLineEdit* Edit11;
  TSpeedButton* SpeedButton14;
  TSpeedButton* SpeedButton15;
  TSpeedButton* SpeedButton12;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
};

}  // namespace vellumtrim
