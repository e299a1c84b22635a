#include "text/windows_1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vellumtrim {

QString DecodeWindows1251(std::string_view bytes) {
  // Windows-1251 keeps no state between calls, so one decoder serves every line; opening
  // the converter costs more than decoding a row, and the list asks for rows one by one.
  static QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string EncodeWindows1251(const QString& text, bool* lossless) {
  QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(text);
  if (lossless) *lossless = !encoder.hasError();
  return bytes.toStdString();
}

}  // namespace vellumtrim
