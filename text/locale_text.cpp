/*
 * Turns command-line text into the bytes an operation works on, and Windows-1251 bytes into UTF-8
 * for the terminal. Both conversions from the locale go through DecodeLocale first, so its
 * exception comes before any encoding starts.
 */
#include "text/locale_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

#include "text/operation_text.h"
#include "text/windows_1251.h"

namespace vellumtrim {

namespace {

QString DecodeLocale(const std::string& text) {
  QStringDecoder fromLocale(QStringDecoder::System);
  const QString decoded =
      fromLocale(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  // The flag reflects the decoding above, so it can only be read afterwards.
  if (fromLocale.hasError()) {
    throw std::invalid_argument("'" + text +
                                "' is not text in the locale's encoding (--bytes takes raw bytes)");
  }
  return decoded;
}

}  // namespace

std::string Utf8FromLocale(const std::string& text) {
  QStringEncoder toUtf8(QStringEncoder::Utf8);
  const QByteArray bytes = toUtf8(DecodeLocale(text));
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string Windows1251FromLocale(const std::string& text) {
  const QString decoded = DecodeLocale(text);
  bool lossless = true;
  std::string bytes = EncodeWindows1251(decoded, &lossless);
  if (lossless) return bytes;
  const std::optional<char32_t> culprit = FirstCharacterWithoutWindows1251Code(decoded);
  // Reached when the whole text failed to encode but each character alone succeeds; the message
  // then quotes all of it.
  if (!culprit) throw std::invalid_argument("Windows-1251 cannot hold '" + text + "'");
  throw std::invalid_argument("Windows-1251 has no code for the character '" +
                              QString::fromUcs4(&*culprit, 1).toLocal8Bit().toStdString() + "' (" +
                              CodePointName(*culprit) + ")");
}

bool IsUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoder's call returns a lazy proxy; storing it in a QString runs the decoding, which
  // hasError depends on.
  const QString ignored =
      decoder(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

std::string Utf8FromWindows1251(std::string_view bytes) {
  return DecodeWindows1251(bytes).toUtf8().toStdString();
}

}  // namespace vellumtrim
