#include "text/case_fold.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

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

const TByteFold* FoldOf(const TEncoding& encoding) {
  if (!IsOneBytePerCharacter(encoding)) return nullptr;
  // Made all at once, so that the threads of a many-file run share them without a lock.
  static const std::vector<TByteFold> folds = [] {
    std::vector<TByteFold> made;
    for (const TEncoding& row : Encodings()) {
      made.push_back(IsOneBytePerCharacter(row) ? ByteFoldOf(row.qtCodec) : TByteFold{});
    }
    return made;
  }();
  return &folds[static_cast<std::size_t>(&encoding - Encodings().data())];
}

}  // namespace vellumtrim
