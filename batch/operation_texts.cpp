/*
 * Turns text in the locale's encoding into Windows-1251 bytes by way of a QString, refusing
 * whatever would be lost. The whole text is encoded at once; only when that fails is it gone
 * through again by character, to name the first one at fault.
 */
#include "operation_texts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vellumtrim {
namespace {

// The window's rule: Qt's Windows-1251 encoder, with no state between texts.
bool EncodesLosslessly(const QString& text, QByteArray* bytes = nullptr) {
  QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
  const QByteArray encoded = encoder.encode(text);
  if (bytes != nullptr) *bytes = encoded;
  return !encoder.hasError();
}

// Pads to four digits but never cuts: 0xE9 gives "U+00E9", 0x1F600 gives "U+1F600".
std::string CodePoint(char32_t c) {
  return "U+" + QString::number(static_cast<uint>(c), 16)
                    .toUpper()
                    .rightJustified(4, QLatin1Char('0'))
                    .toStdString();
}

}  // namespace

std::string Windows1251FromLocale(const std::string& text) {
  QStringDecoder fromLocale(QStringDecoder::System);
  const QString decoded =
      fromLocale(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  // Meaningful only after the conversion to QString above, which does the decoding.
  if (fromLocale.hasError()) {
    throw std::invalid_argument("'" + text +
                                "' is not text in the locale's encoding (--bytes takes raw bytes)");
  }
  QByteArray bytes;
  if (EncodesLosslessly(decoded, &bytes)) return bytes.toStdString();
  // Code points rather than UTF-16 units, so that a surrogate pair is tested and reported as one
  // character.
  for (const char32_t c : decoded.toUcs4()) {
    const QString character = QString::fromUcs4(&c, 1);
    if (!EncodesLosslessly(character)) {
      throw std::invalid_argument("Windows-1251 has no code for the character '" +
                                  character.toLocal8Bit().toStdString() + "' (" + CodePoint(c) +
                                  ")");
    }
  }
  throw std::invalid_argument("Windows-1251 cannot hold '" + text + "'");
}

}  // namespace vellumtrim
