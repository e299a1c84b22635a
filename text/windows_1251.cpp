#include "text/windows_1251.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>

#include "core/utf8_characters.h"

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

namespace vellumtrim {

QString DecodeUtf8Line(std::string_view bytes) {
  QString text;
  std::size_t run = 0;  // where the run of well-formed characters before `at` begins
  std::size_t at = 0;
  const auto decodeRun = [&](std::size_t end) {
    if (end == run) return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text += decoder(QByteArrayView(bytes.data() + run, static_cast<qsizetype>(end - run)));
  };
  while (at < bytes.size()) {
    const std::size_t length = Utf8CharacterBytes(bytes, at);
    if (length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80) {
      decodeRun(at);
      text += QChar(QChar::ReplacementCharacter);
      run = at + 1;
    }
    at += length;
  }
  decodeRun(at);
  return text;
}

std::string EncodeUtf8(const QString& text) {
  QStringEncoder encoder(QStringEncoder::Utf8);
  const QByteArray bytes = encoder(text);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vellumtrim
