#include "text/operation_text.h"

#include <QList>

#include "core/errors.h"
#include "text/windows_1251.h"

namespace vellumtrim {

std::string OperationBytes(const QString& text) {
  bool lossless = true;
  std::string bytes = EncodeWindows1251(text, &lossless);
  if (lossless) return bytes;
  char32_t culprit = 0xFFFD;
  for (const char32_t c : text.toUcs4()) {
    EncodeWindows1251(QString::fromUcs4(&c, 1), &lossless);
    if (!lossless) {
      culprit = c;
      break;
    }
  }
  throw EConvertError("Windows-1251 has no code for the character U+" +
                      QString::number(static_cast<uint>(culprit), 16)
                          .toUpper()
                          .rightJustified(4, QLatin1Char('0'))
                          .toStdString());
}

}  // namespace vellumtrim
