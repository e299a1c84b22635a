// Checks our UTF-16 and UTF-8 conversions against Qt's converters on any bytes: the first byte
// picks the direction, the byte order and the steps (the widest, AVX2's or SSSE3's), the rest is
// the text.
// Where ours gives up, Qt's converters must see an error; where it converts, it must give their
// bytes.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf16_utf8.h"

namespace {

constexpr auto kKeepMark =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

void Expect(bool holds) {
  if (!holds) std::abort();
}

void CheckToUtf8(std::string_view units, bool bigEndian, vellumtrim::TSteps steps) {
  units.remove_suffix(units.size() % 2);
  QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                         kKeepMark);
  const QString text =
      decoder.decode(QByteArrayView(units.data(), static_cast<qsizetype>(units.size())));
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QByteArray expected = encoder.encode(text);
  std::string out(units.size() / 2 * 3, '\0');
  const std::optional<std::size_t> written =
      vellumtrim::Utf16ToUtf8(units, bigEndian, out.data(), steps);
  Expect(!written == encoder.hasError());
  if (written) Expect(out.substr(0, *written) == expected.toStdString());
}

void CheckToUtf16(std::string_view utf8, bool bigEndian, vellumtrim::TSteps steps) {
  QStringDecoder decoder(QStringConverter::Utf8, kKeepMark);
  const QString text =
      decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                         QStringConverter::Flag::Stateless);
  const QByteArray expected = encoder.encode(text);
  std::string out(utf8.size() * 2, '\0');
  const std::optional<std::size_t> written =
      vellumtrim::Utf8ToUtf16(utf8, bigEndian, out.data(), steps);
  Expect(!written == decoder.hasError());
  if (written) Expect(out.substr(0, *written) == expected.toStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool bigEndian = (data[0] & 2) != 0;
  static constexpr vellumtrim::TSteps kSteps[] = {
      vellumtrim::TSteps::Widest, vellumtrim::TSteps::Avx2, vellumtrim::TSteps::Ssse3,
      vellumtrim::TSteps::Widest};
  const vellumtrim::TSteps steps = kSteps[data[0] >> 2 & 3];
  if ((data[0] & 1) != 0) {
    CheckToUtf16(text, bigEndian, steps);
  } else {
    CheckToUtf8(text, bigEndian, steps);
  }
  return 0;
}
