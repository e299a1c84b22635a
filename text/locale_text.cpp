#include "text/locale_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

#include "core/errors.h"
#include "text/encodings.h"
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
  return BytesFromLocale(DefaultEncoding(), text);
}

std::string BytesFromLocale(const TEncoding& encoding, const std::string& text) {
  const QString decoded = DecodeLocale(text);
  if (const std::optional<char32_t> culprit = FirstCharacterWithoutCode(encoding, decoded)) {
    throw std::invalid_argument(std::string(encoding.caption) + " has no code for the character '" +
                                QString::fromUcs4(&*culprit, 1).toLocal8Bit().toStdString() +
                                "' (" + CodePointName(*culprit) + ")");
  }
  try {
    return TypedBytes(encoding, decoded);
  } catch (const EConvertError&) {
    throw std::invalid_argument(std::string(encoding.caption) + " cannot hold '" + text + "'");
  }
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
