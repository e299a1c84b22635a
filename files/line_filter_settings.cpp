/*
 * Turns a line filter choice into four strings in one settings section and back; both directions
 * must agree on the keys and the words used as values.
 */
#include "files/line_filter_settings.h"

#include "files/settings_file.h"

namespace vellumtrim {
namespace {

// The comparison is exact: "true" or "01" reads as false, just as a missing key does through the
// "0" fallback.
bool ReadFlag(std::string_view key) { return ReadSetting(kLineFilterSection, key, "0") == "1"; }

void WriteFlag(std::string_view key, bool value) {
  WriteSetting(kLineFilterSection, key, value ? "1" : "0");
}

}  // namespace

TLineFilterSettings ReadLineFilterSettings() {
  TLineFilterSettings settings;
  settings.text = ReadSetting(kLineFilterSection, "Text", "");
  // Case matters here: "Delete" gives false, and so keep.
  settings.deletes = ReadSetting(kLineFilterSection, "Action", "keep") == "delete";
  settings.ignoreCase = ReadFlag("IgnoreCase");
  settings.regex = ReadFlag("Regex");
  return settings;
}

void WriteLineFilterSettings(const TLineFilterSettings& settings) {
  // The keys go out in four separate calls, so a throw from one leaves the later keys unwritten.
  WriteSetting(kLineFilterSection, "Text", settings.text);
  WriteSetting(kLineFilterSection, "Action", settings.deletes ? "delete" : "keep");
  WriteFlag("IgnoreCase", settings.ignoreCase);
  WriteFlag("Regex", settings.regex);
}

}  // namespace vellumtrim
