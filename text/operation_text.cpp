#include "text/operation_text.h"

#include <QList>

#include "core/errors.h"
#include "text/windows_1251.h"

namespace vellumtrim {

std::string OperationBytes(const QString& text) {
  bool lossless = true;
  std::string bytes = EncodeWindows1251(text, &lossless);
  if (lossless) return bytes;
  const char32_t culprit = FirstCharacterWithoutWindows1251Code(text).value_or(0xFFFD);
  throw EConvertError("Windows-1251 has no code for the character " + CodePointName(culprit));
}

std::optional<char32_t> FirstCharacterWithoutWindows1251Code(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    bool lossless = true;
    EncodeWindows1251(QString::fromUcs4(&c, 1), &lossless);
    if (!lossless) return c;
  }
  return std::nullopt;
}

std::string CodePointName(char32_t character) {
  return "U+" + QString::number(static_cast<uint>(character), 16)
                    .toUpper()
                    .rightJustified(4, QLatin1Char('0'))
                    .toStdString();
}

}  // namespace vellumtrim
