#pragma once

#include <string>
#include <string_view>

namespace vellumtrim {

// The last texts of the window's rewrites that ask for them, each kept in a section of its own
// of the settings file. A missing key or an unknown value counts as the default: empty texts,
// case counts, plain text.

// "Заменить…", in the section "Replace": Text and With (UTF-8), IgnoreCase and Regex (1 or 0).
struct TReplaceSettings {
  std::string text;
  std::string with;
  bool ignoreCase = false;
  bool regex = false;
};
inline constexpr std::string_view kReplaceSection = "Replace";

// "Извлечь совпадения…", in the section "ExtractMatching": Pattern (UTF-8), IgnoreCase.
struct TExtractSettings {
  std::string pattern;
  bool ignoreCase = false;
};
inline constexpr std::string_view kExtractSection = "ExtractMatching";

// "Сортировать…", in the section "Sort": Order (Language, Bytes, Number or Natural; any other
// value is read as Language), Reverse, IgnoreCase.
struct TSortSettings {
  std::string order = "Language";
  bool reverse = false;
  bool ignoreCase = false;
};
inline constexpr std::string_view kSortSection = "Sort";

// Read through their own settings-file objects; never throw.
TReplaceSettings ReadReplaceSettings();
TExtractSettings ReadExtractSettings();
TSortSettings ReadSortSettings();
// Write every key; throw as WriteSetting (settings_file.h).
void WriteReplaceSettings(const TReplaceSettings& settings);
void WriteExtractSettings(const TExtractSettings& settings);
void WriteSortSettings(const TSortSettings& settings);

}  // namespace vellumtrim
