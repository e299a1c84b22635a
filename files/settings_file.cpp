/*
 * Finds the user's INI file and reads and writes single values in it. Its path joins a folder,
 * taken from the environment or the account's home, to a name made from the running program's
 * path. TSettingsFile fixes both when constructed, so a later change of the environment does not
 * reach an existing object. Integers travel as text through the string methods, and folders are
 * created only on a write.
 */
#include "files/settings_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/count_conversion.h"
#include "core/errors.h"
#include "core/program_names.h"
#include "files/program_file.h"

namespace vellumtrim {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // sysconf gives -1 when the system sets no limit; the buffer then gets 16384 bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    // pw_dir points into buffer, so it is copied into the returned string before buffer goes.
    return found->pw_dir;
  }
  return "/";
}

// Creates the folder and any missing folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
  const std::size_t slash = folder.find_last_of('/');
  // Parents come first, since mkdir makes one level only: for "/home/a/.config" with "/home/a"
  // missing, "/home/a" is made before ".config". The slash > 0 test ends the recursion below the
  // root.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success because another process may create the folder between the stat and
  // this call. Mode 0700 keeps other users out.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SettingsFileName() { return SettingsFileNameFor(ProgramFilePath()); }

std::string SettingsFolder() {
  // A relative or empty value is passed over, so the folder never depends on the current directory
  // through this variable.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return config;
  }
  std::string home = HomeFolder();
  if (!home.ends_with('/')) home += '/';
  return home + ".config";
}

namespace {

std::string PathIn(std::string folder, const std::string& name) {
  if (!folder.ends_with('/')) folder += '/';
  return folder + name;
}

}  // namespace

std::string SettingsFilePath() { return PathIn(SettingsFolder(), SettingsFileName()); }

// m_ini is built from the two members before it, so they must stay declared ahead of it in the
// class.
TSettingsFile::TSettingsFile()
    : m_folder(SettingsFolder()),
      m_bareName(SettingsFileName()),
      m_ini(PathIn(m_folder, m_bareName)) {}

std::string TSettingsFile::ReadString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
  return m_ini.ReadString(section, key, defaultValue);
}

int32_t TSettingsFile::ReadInteger(std::string_view section, std::string_view key,
                                   int32_t defaultValue) const {
  return TryParseCount(ReadString(section, key, "")).value_or(defaultValue);
}

void TSettingsFile::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
  // Without the folder a fresh account could never store its settings.
  if (!MakeFolders(m_folder) || !m_ini.WriteString(section, key, value)) {
    throw EIniFileException("Unable to write to " + m_bareName, TMessageEncoding::FileName);
  }
}

void TSettingsFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, FormatCount(value));
}

void WriteSetting(std::string_view section, std::string_view key, std::string_view value) {
  TSettingsFile settings;
  settings.WriteString(section, key, value);
}

std::string ReadSetting(std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  const TSettingsFile settings;
  return settings.ReadString(section, key, defaultValue);
}

}  // namespace vellumtrim
