#pragma once

#include <string>
#include <string_view>

namespace vellumtrim {

// The line filter dialog's last choice, kept in the settings file's section "LineFilter":
// Text (UTF-8), Action (keep or delete), IgnoreCase and Regex (1 or 0). A missing key or an
// unknown value counts as the default: an empty text, keep, case counts, plain text.
struct TLineFilterSettings {
  std::string text;
  bool deletes = false;
  bool ignoreCase = false;
  bool regex = false;
};

inline constexpr std::string_view kLineFilterSection = "LineFilter";

// Reads through their own settings-file objects; never throws.
TLineFilterSettings ReadLineFilterSettings();
// Writes every key; throws as WriteSetting (settings_file.h).
void WriteLineFilterSettings(const TLineFilterSettings& settings);

}  // namespace vellumtrim
