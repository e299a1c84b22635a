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

// A file name that the settings file cannot hold (one with a line break or a 0 byte, which
// a file system allows) is left out, so that it can never keep the window from closing; its
// key keeps the value it had.
void WritePath(std::string_view key, const std::string& fileName) {
  if (IsStorableValue(fileName)) WriteSetting(kPaths, key, fileName);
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
  WritePath("OpenDialog", settings.openDialogFileName);
  WritePath("SaveDialog", settings.saveDialogFileName);
  WritePath("SpamOrig", FileNameBytes(settings.edit6.text()));
  WritePath("SpamSource", FileNameBytes(settings.edit7.text()));
  WritePath("SpamOutput", FileNameBytes(settings.edit8.text()));
}

}  // namespace vellumtrim
