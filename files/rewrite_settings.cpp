/*
 * Moves the three rewrite settings between their structs and the settings file, flags as "1" or
 * "0" through ReadFlag and WriteFlag. Each key is read or written by a call of its own, so a write
 * that throws midway leaves the keys before it already stored.
 */
#include "files/rewrite_settings.h"

#include "files/settings_file.h"

namespace vellumtrim {
namespace {

// Only the exact text "1" is true: a missing key, "true" or "01" reads as false.
bool ReadFlag(std::string_view section, std::string_view key) {
  return ReadSetting(section, key, "0") == "1";
}

void WriteFlag(std::string_view section, std::string_view key, bool value) {
  WriteSetting(section, key, value ? "1" : "0");
}

}  // namespace

TReplaceSettings ReadReplaceSettings() {
  // The values follow the struct's field order, so fields of one type swapped there would still
  // compile.
  return {ReadSetting(kReplaceSection, "Text", ""), ReadSetting(kReplaceSection, "With", ""),
          ReadFlag(kReplaceSection, "IgnoreCase"), ReadFlag(kReplaceSection, "Regex")};
}

TExtractSettings ReadExtractSettings() {
  return {ReadSetting(kExtractSection, "Pattern", ""), ReadFlag(kExtractSection, "IgnoreCase")};
}

TSortSettings ReadSortSettings() {
  // Order comes back as stored, even when it is no known name.
  return {ReadSetting(kSortSection, "Order", "Language"), ReadFlag(kSortSection, "Reverse"),
          ReadFlag(kSortSection, "IgnoreCase")};
}

void WriteReplaceSettings(const TReplaceSettings& settings) {
  WriteSetting(kReplaceSection, "Text", settings.text);
  WriteSetting(kReplaceSection, "With", settings.with);
  WriteFlag(kReplaceSection, "IgnoreCase", settings.ignoreCase);
  WriteFlag(kReplaceSection, "Regex", settings.regex);
}

void WriteExtractSettings(const TExtractSettings& settings) {
  WriteSetting(kExtractSection, "Pattern", settings.pattern);
  WriteFlag(kExtractSection, "IgnoreCase", settings.ignoreCase);
}

void WriteSortSettings(const TSortSettings& settings) {
  WriteSetting(kSortSection, "Order", settings.order);
  WriteFlag(kSortSection, "Reverse", settings.reverse);
  WriteFlag(kSortSection, "IgnoreCase", settings.ignoreCase);
}

}  // namespace vellumtrim
