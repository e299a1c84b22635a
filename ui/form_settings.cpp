#include "form_settings.h"

#include <QLineEdit>
#include <QWidget>

#include "settings_file.h"
#include "text_encoding.h"
#include "window_geometry.h"

namespace vellumtrim {
namespace {

constexpr const char* kPaths = "Paths";

std::string PositionSection(const QWidget& form) {
  return form.objectName().toStdString() + "_poz";
}

}  // namespace

void SaveFormPosition(const QWidget& form) {
  // Qt leaves a minimised window's geometry as it was before, so the frame geometry is the
  // rectangle the window returns to: the normal one, or the maximised one.
  const QRect outer = OuterGeometry(form);
  const std::string section = PositionSection(form);
  TSettingsFile settings;
  settings.WriteInteger(section, "Left", outer.left());
  settings.WriteInteger(section, "Top", outer.top());
  settings.WriteInteger(section, "Width", outer.width());
  settings.WriteInteger(section, "Height", outer.height());
}

void LoadFormPosition(QWidget& form) {
  const std::string section = PositionSection(form);
  const TSettingsFile settings;
  const int left = settings.ReadInteger(section, "Left", 0);
  const int top = settings.ReadInteger(section, "Top", 0);
  const int width = settings.ReadInteger(section, "Width", 400);
  const int height = settings.ReadInteger(section, "Height", 300);
  form.setWindowState(form.windowState() &
                      ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  SetOuterGeometry(form, QRect(left, top, width, height));
}

void LoadFormSettings(const TFormSettings& settings) {
  LoadFormPosition(settings.form);
  settings.openDialogFileName = ReadSetting(kPaths, "OpenDialog", "");
  settings.saveDialogFileName = ReadSetting(kPaths, "SaveDialog", "");
  settings.edit6.setText(FileNameText(ReadSetting(kPaths, "SpamOrig", settings.openDialogFileName)));
  settings.edit7.setText(
      FileNameText(ReadSetting(kPaths, "SpamSource", settings.saveDialogFileName)));
  settings.edit8.setText(FileNameText(ReadSetting(kPaths, "SpamOutput", "")));
}

void SaveFormSettings(const TFormSettings& settings) {
  SaveFormPosition(settings.form);
  WriteSetting(kPaths, "OpenDialog", settings.openDialogFileName);
  WriteSetting(kPaths, "SaveDialog", settings.saveDialogFileName);
  WriteSetting(kPaths, "SpamOrig", FileNameBytes(settings.edit6.text()));
  WriteSetting(kPaths, "SpamSource", FileNameBytes(settings.edit7.text()));
  WriteSetting(kPaths, "SpamOutput", FileNameBytes(settings.edit8.text()));
}

}  // namespace vellumtrim
