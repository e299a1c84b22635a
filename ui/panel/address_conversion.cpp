#include "ui/panel/address_conversion.h"

#include <QLineEdit>
#include <QProcess>
#include <optional>

#include "process/conversion_guards.h"
#include "process/converter_process.h"
#include "process/quiet_file_steps.h"
#include "text/file_names.h"
#include "text/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/window/speed_button.h"

namespace vellumtrim {
namespace {

const QString kKeptLineMarker = QStringLiteral("From:");
const QString kLeadingCharsCut = QStringLiteral("9");
const QString kConverterCharsCut = QStringLiteral("1");

// The file name a path field holds when its step runs.
std::string PathOf(const QLineEdit* field) { return FileNameBytes(field->text()); }

// The prepared file is removed and written before the current folder moves into the mail
// file's folder, and written again after: a relative name reaches a file in each.
bool PreparedFileReachesMailFile(const std::string& prepared, const std::string& mailFile) {
  if (ReachTheSameFile(prepared, mailFile)) return true;
  const std::string mailFolder = FolderPart(mailFile);
  return !prepared.empty() && prepared.front() != '/' && !mailFolder.empty() &&
         ReachTheSameFile(mailFolder + prepared, mailFile);
}

// Why the run may not go on, or nothing: a removal or a save would destroy the mail file, or
// the converter is one that someone else could have put there.
std::optional<QString> Refusal(const TActionPanel& panel) {
  const std::string mailFile = PathOf(&panel.MailFileField());
  if (PreparedFileReachesMailFile(PathOf(&panel.PreparedFileField()), mailFile)) {
    return messages::PreparedFileIsMailFile(panel.PreparedFileField().text());
  }
  if (ReachTheSameFile(PathOf(&panel.ConverterOutputField()), mailFile)) {
    return messages::OutputFileIsMailFile(panel.ConverterOutputField().text());
  }
  const TConverterCheck converter = CheckConverter(ConverterPath(mailFile));
  if (converter.verdict == TConverterCheck::TVerdict::Distrusted) {
    return messages::ConverterRefused(converter.why);
  }
  return std::nullopt;
}

}  // namespace

EConversionCancelled::EConversionCancelled()
    : Exception(messages::ConversionCancelledText().toStdString(), TMessageEncoding::Utf8) {}

void RunAddressConversion(TForm1& form) {
  TActionPanel& panel = form.Panel();
  if (const std::optional<QString> refusal = Refusal(panel)) {
    form.Dialogs().ShowMessage(*refusal);
    return;
  }
  form.SpeedButton1Click(panel.Edit6);

  panel.Edit5->setText(kKeptLineMarker);
  panel.SpeedButton11Click(panel.SpeedButton11);

  panel.Edit3->setText(kLeadingCharsCut);
  panel.SpeedButton8Click(panel.SpeedButton8);

  DeleteFileQuietly(PathOf(panel.Edit7));
  form.SpeedButton2Click(panel.Edit7);

  DeleteFileQuietly(PathOf(panel.Edit8));

  // The converter is named before the current folder moves, so that a mail file given by a
  // relative name still leads to the converter beside it.
  const std::string mailFile = PathOf(panel.Edit6);
  const std::string converterPath = ConverterPath(mailFile);
  SetCurrentFolderQuietly(FolderPart(mailFile));

  // Checked again where it starts: one put there since the run began is refused as well, and
  // one that is missing is not started, which fails as a start that fails.
  const TConverterCheck check = CheckConverter(converterPath);
  if (check.verdict == TConverterCheck::TVerdict::Distrusted) {
    form.Dialogs().ShowMessage(messages::ConverterRefused(check.why));
    return;
  }
  QProcess converter;
  if (check.verdict == TConverterCheck::TVerdict::Trusted) StartConverter(converter, converterPath);
  if (!form.Dialogs().WaitForProcess(converter, messages::ConverterWaitText())) {
    EndConverter(converter);
    throw EConversionCancelled();
  }

  form.SpeedButton1Click(panel.Edit8);

  panel.Edit3->setText(kConverterCharsCut);
  panel.SpeedButton8Click(panel.SpeedButton8);

  form.SpeedButton2Click(panel.Edit7);
}

}  // namespace vellumtrim
