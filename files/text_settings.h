#pragma once

#include <string>
#include <string_view>

namespace vellumtrim {

// How the window reads and writes the text of its files, kept in the settings file's section
// "Text". The defaults are Windows-1251 and CR LF, the program's own form; a stored value
// that is not one of the known ones counts as the default. The encoding is kept by its name,
// which the table of encodings (text/encodings.h) knows, or takes for the default; so is the
// single-byte encoding that a file judged by its bytes falls back to.

enum class TLineBreakChoice { CrLf, AsLoaded };

struct TTextSettings {
  std::string encoding = "windows-1251";
  TLineBreakChoice lineBreaks = TLineBreakChoice::CrLf;
  std::string fallback = "windows-1251";
};

inline constexpr std::string_view kTextSection = "Text";
inline constexpr std::string_view kEncodingKey = "Encoding";      // windows-1251, utf-8, ...
inline constexpr std::string_view kLineBreaksKey = "LineBreaks";  // crlf, as-loaded
inline constexpr std::string_view kFallbackKey = "Fallback";      // windows-1251, koi8-r, ...

// Reads all three through their own settings-file objects; never throws.
TTextSettings ReadTextSettings();
// Writes all three, in that order; throws as WriteSetting (settings_file.h).
void WriteTextSettings(const TTextSettings& settings);

}  // namespace vellumtrim
