/*
 * Loads and stores the text settings, one settings-file call for each key. Encoding names pass
 * through unchecked, while the line break choice is translated by kLineBreaks in both directions.
 */
#include "files/text_settings.h"

#include "files/settings_file.h"

namespace vellumtrim {
namespace {

struct TLineBreakName {
  TLineBreakChoice choice;
  std::string_view name;
};
constexpr TLineBreakName kLineBreaks[] = {{TLineBreakChoice::CrLf, "crlf"},
                                          {TLineBreakChoice::AsLoaded, "as-loaded"}};

}  // namespace

TTextSettings ReadTextSettings() {
  TTextSettings settings;
  settings.encoding = ReadSetting(kTextSection, kEncodingKey, settings.encoding);
  const std::string lineBreaks = ReadSetting(kTextSection, kLineBreaksKey, "crlf");
  for (const TLineBreakName& known : kLineBreaks) {
    // A stored name that matches no row leaves the struct's default in place.
    if (lineBreaks == known.name) settings.lineBreaks = known.choice;
  }
  settings.fallback = ReadSetting(kTextSection, kFallbackKey, settings.fallback);
  return settings;
}

void WriteTextSettings(const TTextSettings& settings) {
  WriteSetting(kTextSection, kEncodingKey, settings.encoding);
  // A choice without a row in kLineBreaks would write nothing and leave the old stored value, so a
  // new choice needs its row.
  for (const TLineBreakName& known : kLineBreaks) {
    if (known.choice == settings.lineBreaks) {
      WriteSetting(kTextSection, kLineBreaksKey, known.name);
    }
  }
  WriteSetting(kTextSection, kFallbackKey, settings.fallback);
}

}  // namespace vellumtrim
