#include "ui/window/form_settings.h"

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <optional>

#include "files/ini_file.h"
#include "files/settings_file.h"
#include "text/file_names.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/window/window_geometry.h"

namespace vellumtrim {
namespace {

// Where the window stands until the settings tell otherwise: its outer rectangle.
constexpr QRect kDefaultOuterGeometry{0, 0, 400, 300};

// The keys of the window's position, in the order they are read and written, each with the
// part of the rectangle it holds and the value a missing or unreadable key gives.
struct TPositionKey {
  const char* key;
  int (QRect::*part)() const;
  int defaultValue;
};
constexpr TPositionKey kPositionKeys[] = {
    {"Left", &QRect::left, kDefaultOuterGeometry.left()},
    {"Top", &QRect::top, kDefaultOuterGeometry.top()},
    {"Width", &QRect::width, kDefaultOuterGeometry.width()},
    {"Height", &QRect::height, kDefaultOuterGeometry.height()},
};

constexpr const char* kPaths = "Paths";

// The file names the window keeps, in the order they are read and written; a missing key
// takes the value of the key named as its fallback (read before it), or the empty text.
enum class TPath { OpenDialog, SaveDialog, MailFile, PreparedFile, ConverterOutput };
struct TPathKey {
  TPath path;
  const char* key;
  std::optional<TPath> fallback;
};
constexpr TPathKey kPathKeys[] = {
    {TPath::OpenDialog, "OpenDialog", std::nullopt},
    {TPath::SaveDialog, "SaveDialog", std::nullopt},
    {TPath::MailFile, "SpamOrig", TPath::OpenDialog},
    {TPath::PreparedFile, "SpamSource", TPath::SaveDialog},
    {TPath::ConverterOutput, "SpamOutput", std::nullopt},
};

std::string PositionSection(const QWidget& form) {
  return form.objectName().toStdString() + "_poz";
}

// A file name of the window as bytes: a dialog's name, or the text of a path field.
std::string PathValue(const TFormSettings& settings, TPath path) {
  switch (path) {
    case TPath::OpenDialog:
      return settings.openDialog.FileName();
    case TPath::SaveDialog:
      return settings.saveDialog.FileName();
    case TPath::MailFile:
      return FileNameBytes(settings.edit6.text());
    case TPath::PreparedFile:
      return FileNameBytes(settings.edit7.text());
    case TPath::ConverterOutput:
      return FileNameBytes(settings.edit8.text());
  }
  return {};
}

void SetPathValue(const TFormSettings& settings, TPath path, const std::string& value) {
  switch (path) {
    case TPath::OpenDialog:
      settings.openDialog.SetFileName(value);
      return;
    case TPath::SaveDialog:
      settings.saveDialog.SetFileName(value);
      return;
    case TPath::MailFile:
      settings.edit6.setText(FileNameText(value));
      return;
    case TPath::PreparedFile:
      settings.edit7.setText(FileNameText(value));
      return;
    case TPath::ConverterOutput:
      settings.edit8.setText(FileNameText(value));
      return;
  }
}

}  // namespace

void SaveFormPosition(const QWidget& form) {
  // Qt leaves a minimised window's geometry as it was before, so the frame geometry is the
  // rectangle the window returns to: the normal one, or the maximised one.
  const QRect outer = OuterGeometry(form);
  const std::string section = PositionSection(form);
  TSettingsFile settings;
  for (const TPositionKey& key : kPositionKeys) {
    settings.WriteInteger(section, key.key, (outer.*key.part)());
  }
}

void LoadFormPosition(QWidget& form) {
  const std::string section = PositionSection(form);
  const TSettingsFile settings;
  std::array<int, std::size(kPositionKeys)> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = settings.ReadInteger(section, kPositionKeys[i].key, kPositionKeys[i].defaultValue);
  }
  form.setWindowState(form.windowState() &
                      ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  SetOuterGeometry(form, QRect(values[0], values[1], values[2], values[3]));
}

void LoadFormSettings(const TFormSettings& settings) {
  LoadFormPosition(settings.form);
  for (const TPathKey& key : kPathKeys) {
    const std::string fallback = key.fallback ? PathValue(settings, *key.fallback) : "";
    SetPathValue(settings, key.path, ReadSetting(kPaths, key.key, fallback));
  }
}

void SaveFormSettings(const TFormSettings& settings) {
  SaveFormPosition(settings.form);
  for (const TPathKey& key : kPathKeys) {
    // A file name that the settings file cannot hold (one with a line break or a 0 byte,
    // which a file system allows) is left out, so that it can never keep the window from
    // closing; its key keeps the value it had.
    const std::string value = PathValue(settings, key.path);
    if (IsStorableValue(value)) WriteSetting(kPaths, key.key, value);
  }
  if (settings.text != nullptr) WriteTextSettings(*settings.text);
}

}  // namespace vellumtrim
