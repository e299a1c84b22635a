#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/ini_file.h"

namespace vellumtrim {

// The settings file's bare name, from the running program file's name: "vellumtrim" gives
// "vellumtrim.INI". Built anew at every call, so a renamed program starts from defaults.
std::string SettingsFileName();

// The folder the settings file lives in: $XDG_CONFIG_HOME when it is an absolute path,
// else ".config" in the user's home folder. Nothing is created here.
std::string SettingsFolder();

// The settings file's full path: SettingsFolder() and SettingsFileName().
std::string SettingsFilePath();

// One use of the settings file: opened on SettingsFilePath() when made, holding nothing of
// the file, released when it goes out of scope.
class TSettingsFile final {
 public:
  TSettingsFile();

  // The stored text, or defaultValue for a missing file, section or key; at most kIniValueLimit
  // bytes.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;

  // The stored text converted as TryParseCount converts it; defaultValue where the key is
  // missing or its text does not convert. Never throws.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

  // Stores the text unchanged (an empty text too), creating the settings folder when it is
  // missing. Throws EIniFileException "Unable to write to <bare name>" when the write is
  // refused; the file is then unchanged.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Stores value as FormatCount writes it; throws as WriteString.
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

 private:
  std::string m_folder;
  std::string m_bareName;
  TIniFile m_ini;
};

// One text value written through its own settings-file object; throws as WriteString.
void WriteSetting(std::string_view section, std::string_view key, std::string_view value);

// One text value read through its own settings-file object, or defaultValue.
std::string ReadSetting(std::string_view section, std::string_view key,
                        std::string_view defaultValue);

}  // namespace vellumtrim
