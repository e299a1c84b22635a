/*
 * Translates two text settings between their enum choices and the names stored in the settings
 * file. Reading and writing search the same tables, so a row added there serves both directions.
 */
#include "files/text_settings.h"

#include "files/settings_file.h"

namespace vellumtrim {
namespace {

struct TEncodingName {
  TEncodingChoice choice;
  std::string_view name;
};
constexpr TEncodingName kEncodings[] = {{TEncodingChoice::Windows1251, "windows-1251"},
                                        {TEncodingChoice::Utf8, "utf-8"},
                                        {TEncodingChoice::Auto, "auto"}};

struct TLineBreakName {
  TLineBreakChoice choice;
  std::string_view name;
};
constexpr TLineBreakName kLineBreaks[] = {{TLineBreakChoice::CrLf, "crlf"},
                                          {TLineBreakChoice::AsLoaded, "as-loaded"}};

}  // namespace

TTextSettings ReadTextSettings() {
  TTextSettings settings;
  const std::string encoding = ReadSetting(kTextSection, kEncodingKey, "windows-1251");
  for (const TEncodingName& known : kEncodings) {
    // The match is exact, case included: a stored "UTF-8" finds no row, and the field keeps the
    // value TTextSettings starts with.
    if (encoding == known.name) settings.encoding = known.choice;
  }
  const std::string lineBreaks = ReadSetting(kTextSection, kLineBreaksKey, "crlf");
  for (const TLineBreakName& known : kLineBreaks) {
    if (lineBreaks == known.name) settings.lineBreaks = known.choice;
  }
  return settings;
}

// The two values are stored by separate writes, encoding first; when the second one throws, the
// first stays stored.
void WriteTextSettings(const TTextSettings& settings) {
  for (const TEncodingName& known : kEncodings) {
    if (known.choice == settings.encoding) WriteSetting(kTextSection, kEncodingKey, known.name);
  }
  for (const TLineBreakName& known : kLineBreaks) {
    if (known.choice == settings.lineBreaks) {
      WriteSetting(kTextSection, kLineBreaksKey, known.name);
    }
  }
}

}  // namespace vellumtrim
