#include "text/case_fold.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vellumtrim {

TByteFold ByteFoldOf(const char* codecName) {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) {
    fold[b] = static_cast<unsigned char>(b);
    // Converters of their own for each byte: an error, once had, stays with a converter.
    QStringDecoder decoder(codecName, QStringConverter::Flag::Stateless);
    QStringEncoder encoder(codecName, QStringConverter::Flag::Stateless);
    const char byte = static_cast<char>(b);
    const QString character = decoder.decode(QByteArrayView(&byte, 1));
    if (decoder.hasError() || character.size() != 1) continue;
    const QString folded = character.toCaseFolded();
    if (folded == character) continue;
    const QByteArray back = encoder.encode(folded);
    if (!encoder.hasError() && back.size() == 1) fold[b] = static_cast<unsigned char>(back[0]);
  }
  return fold;
}

const TByteFold& Windows1251Fold() {
  static const TByteFold fold = ByteFoldOf("windows-1251");
  return fold;
}

}  // namespace vellumtrim
