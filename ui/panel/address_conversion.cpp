#include "ui/panel/address_conversion.h"

#include <QLineEdit>
#include <QProcess>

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

}  // namespace

EConversionCancelled::EConversionCancelled()
    : Exception(messages::ConversionCancelledText().toStdString(), TMessageEncoding::Utf8) {}

void RunAddressConversion(TForm1& form) {
  TActionPanel& panel = form.Panel();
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

  QProcess converter;
  StartConverter(converter, converterPath);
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
