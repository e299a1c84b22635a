#include "text/case_fold.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

#include "text/collation.h"

namespace vellumtrim {
namespace {

// Each byte's character in the codec, mapped, and encoded back when it is one byte there.
std::array<unsigned char, 256> MappedBytes(const char* codecName, QString (*map)(const QString&)) {
  std::array<unsigned char, 256> mapped{};
  for (std::size_t b = 0; b < 256; ++b) {
    mapped[b] = static_cast<unsigned char>(b);
    // Converters of their own for each byte: an error, once had, stays with a converter.
    QStringDecoder decoder(codecName, QStringConverter::Flag::Stateless);
    QStringEncoder encoder(codecName, QStringConverter::Flag::Stateless);
    const char byte = static_cast<char>(b);
    const QString character = decoder.decode(QByteArrayView(&byte, 1));
    if (decoder.hasError() || character.size() != 1) continue;
    const QString other = map(character);
    if (other == character) continue;
    const QByteArray back = encoder.encode(other);
    if (!encoder.hasError() && back.size() == 1) mapped[b] = static_cast<unsigned char>(back[0]);
  }
  return mapped;
}

QString Folded(const QString& character) { return character.toCaseFolded(); }
// One character for one: QString's own toUpper would take the full mapping ("ß" to "SS").
QString Upper(const QString& character) { return QChar(character[0]).toUpper(); }
QString Lower(const QString& character) { return QChar(character[0]).toLower(); }

// The row's place in the encoding table.
std::size_t RowOf(const TEncoding& encoding) {
  return static_cast<std::size_t>(&encoding - Encodings().data());
}

}  // namespace

TByteFold ByteFoldOf(const char* codecName) { return MappedBytes(codecName, Folded); }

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
  return &folds[RowOf(encoding)];
}

TLetterCases ByteLetterCasesOf(const char* codecName) {
  return {TCaseMapping::OfBytes(MappedBytes(codecName, Upper)),
          TCaseMapping::OfBytes(MappedBytes(codecName, Lower))};
}

const TLetterCases& LetterCasesOf(const TEncoding& encoding) {
  // Made all at once, so that the threads of a many-file run share them without a lock.
  static const std::vector<TLetterCases> cases = [] {
    const TLetterCases codePoints{
        TCaseMapping::OfCodePoints([](char32_t c) { return QChar::toUpper(c); }),
        TCaseMapping::OfCodePoints([](char32_t c) { return QChar::toLower(c); })};
    std::vector<TLetterCases> made;
    for (const TEncoding& row : Encodings()) {
      made.push_back(IsOneBytePerCharacter(row) ? ByteLetterCasesOf(row.qtCodec) : codePoints);
    }
    return made;
  }();
  return cases[RowOf(encoding)];
}

TStageOptions StageOptionsOf(const TEncoding& encoding, bool ignoreCase) {
  TStageOptions options;
  options.unit = CharacterUnitOf(encoding);
  options.ignoreCase = ignoreCase;
  options.byteFold = FoldOf(encoding);
  options.letterCases = &LetterCasesOf(encoding);
  options.collation = &CollationOf(encoding);
  return options;
}

}  // namespace vellumtrim
