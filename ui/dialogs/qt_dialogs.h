#pragma once

#include <QString>
#include <memory>

#include "ui/dialogs/dialogs.h"

class QDialog;
class QFileDialog;
class QMessageBox;

namespace vellumtrim {

// The dialogs on screen, built from Qt's own. Message boxes are captioned with `title`.
class TQtDialogs final : public TDialogs {
 public:
  explicit TQtDialogs(QString title) : m_title(std::move(title)) {}

  std::optional<std::string> AskOpenFileName(const std::string& start) override;
  std::optional<std::string> AskSaveFileName(const std::string& start) override;
  bool Confirm(const QString& text) override;
  void ShowMessage(const QString& text) override;
  void ShowError(const QString& text) override;
  QString InputLine(const QString& caption, const QString& prompt, TInputCount count) override;
  bool WaitForProcess(QProcess& process, const QString& text) override;
  std::optional<TLineFilterChoice> AskLineFilter(
      const TLineFilterChoice& start, const TChoicePreview<TLineFilterChoice>& preview) override;
  std::optional<TReplaceChoice> AskReplace(const TReplaceChoice& start,
                                           const TChoicePreview<TReplaceChoice>& preview) override;
  std::optional<TExtractChoice> AskExtract(const TExtractChoice& start,
                                           const TChoicePreview<TExtractChoice>& preview) override;
  std::optional<TSortChoice> AskSort(const TSortChoice& start) override;

 private:
  QString m_title;
};

// The boxes as TQtDialogs shows them, built but not shown, so their looks can be checked.
enum class TFileDialogKind { Open, Save };
std::unique_ptr<QFileDialog> BuildFileDialog(TFileDialogKind kind, const std::string& start);
std::unique_ptr<QMessageBox> BuildConfirmBox(const QString& text);
std::unique_ptr<QMessageBox> BuildMessageBox(const QString& title, const QString& text);
std::unique_ptr<QMessageBox> BuildErrorBox(const QString& title, const QString& text);
std::unique_ptr<QDialog> BuildInputDialog(const QString& caption, const QString& prompt,
                                          TInputCount count = TInputCount::EditUnits);

// The line filter dialog; its fields are named FilterText, FilterKeep, FilterDelete,
// FilterIgnoreCase and FilterRegex, and the figure under them (a TFigureLabel) FilterFigure.
std::unique_ptr<QDialog> BuildLineFilterDialog(
    const TLineFilterChoice& start, const TChoicePreview<TLineFilterChoice>& preview = {});
TLineFilterChoice LineFilterChoiceOf(const QDialog& dialog);

// "Заменить…"; its fields are named ReplaceText, ReplaceWith, ReplaceIgnoreCase and
// ReplaceRegex, and the figure under them ReplaceFigure.
std::unique_ptr<QDialog> BuildReplaceDialog(const TReplaceChoice& start,
                                            const TChoicePreview<TReplaceChoice>& preview = {});
TReplaceChoice ReplaceChoiceOf(const QDialog& dialog);

// "Извлечь совпадения…"; its fields are named ExtractPattern and ExtractIgnoreCase, the
// button that puts the pattern of e-mail addresses into the field ExtractEmail, and the figure
// under them ExtractFigure.
std::unique_ptr<QDialog> BuildExtractDialog(const TExtractChoice& start,
                                            const TChoicePreview<TExtractChoice>& preview = {});
TExtractChoice ExtractChoiceOf(const QDialog& dialog);

// "Сортировать…"; its choices of order are named SortLanguage, SortBytes, SortNumber and
// SortNatural, its boxes SortReverse and SortIgnoreCase.
std::unique_ptr<QDialog> BuildSortDialog(const TSortChoice& start);
TSortChoice SortChoiceOf(const QDialog& dialog);

// Texts come with LF CR (or CR LF) between their lines; a label wants one LF per break.
QString DisplayLineBreaks(QString text);

}  // namespace vellumtrim
