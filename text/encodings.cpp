#include "text/encodings.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <memory>
#include <mutex>

#include "core/errors.h"
#include "text/operation_text.h"
#include "text/windows_1251.h"

namespace vellumtrim {
namespace {

// The first row is the default; the first single-byte row is what the judge falls back to.
constexpr TEncoding kEncodings[] = {
    {"windows-1251", "cp1251 windows1251", "Windows-1251", TByteForm::SingleByte, "windows-1251",
     "Windows-1251: one byte a character (the default)"},
    {"utf-8", "utf8", "UTF-8", TByteForm::Utf8, "UTF-8",
     "UTF-8: characters are counted as code points"},
    {"utf-16le", "utf16le", "UTF-16LE", TByteForm::Utf16Le, "UTF-16LE",
     "UTF-16, little end first (\"Unicode\" of Windows)"},
    {"utf-16be", "utf16be", "UTF-16BE", TByteForm::Utf16Be, "UTF-16BE", "UTF-16, big end first"},
    {"koi8-r", "koi8r koi8", "KOI8-R", TByteForm::SingleByte, "KOI8-R",
     "KOI8-R (Cyrillic of Unix): one byte a character"},
    {"ibm866", "cp866 dos-866", "IBM866 (DOS)", TByteForm::SingleByte, "IBM866",
     "IBM866 (Cyrillic of DOS): one byte a character"},
    {"auto", "", "Определять по файлу", std::nullopt, nullptr,
     "judge each INPUT: UTF-8, UTF-16 or Windows-1251"},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool HasAlias(const TEncoding& encoding, std::string_view name) {
  std::string_view aliases = encoding.aliases;
  while (!aliases.empty()) {
    const std::size_t blank = aliases.find(' ');
    if (SameName(aliases.substr(0, blank), name)) return true;
    aliases.remove_prefix(blank == std::string_view::npos ? aliases.size() : blank + 1);
  }
  return false;
}

std::size_t RowOf(const TEncoding& encoding) {
  return static_cast<std::size_t>(&encoding - kEncodings);
}

// UTF-8 bytes to and from Qt's strings keep a U+FEFF at the start as a character: the line
// files set the mark aside themselves.
constexpr auto kKeepMark = QStringConverter::Flag::ConvertInitialBom;

class TQtTranscoder final : public TTranscoder {
 public:
  explicit TQtTranscoder(TByteForm form)
      : m_decoder(Converter(form), kKeepMark), m_encoder(Converter(form)) {}

  void Decode(std::string_view bytes, std::string& utf8) override {
    const QString text =
        m_decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QStringEncoder toUtf8(QStringConverter::Utf8);
    const QByteArray converted = toUtf8.encode(text);
    utf8.append(converted.constData(), static_cast<std::size_t>(converted.size()));
  }

  bool Failed() const override { return m_decoder.hasError(); }

  void Encode(std::string_view utf8, std::string& bytes) override {
    QStringDecoder fromUtf8(QStringConverter::Utf8, kKeepMark);
    const QString text =
        fromUtf8.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    const QByteArray converted = m_encoder.encode(text);
    bytes.append(converted.constData(), static_cast<std::size_t>(converted.size()));
  }

 private:
  static QStringConverter::Encoding Converter(TByteForm form) {
    return form == TByteForm::Utf16Be ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
  }

  QStringDecoder m_decoder;
  QStringEncoder m_encoder;
};

// Single-byte codecs keep no state between calls, so one decoder per row serves every line;
// opening the converter costs more than decoding a row, and the list asks for rows one by one.
QStringDecoder& LineDecoder(const TEncoding& encoding) {
  static std::array<std::unique_ptr<QStringDecoder>, std::size(kEncodings)> decoders;
  static std::once_flag made;
  std::call_once(made, [] {
    for (const TEncoding& row : kEncodings) {
      if (row.form == TByteForm::SingleByte) {
        decoders[RowOf(row)] =
            std::make_unique<QStringDecoder>(row.qtCodec, QStringConverter::Flag::Stateless);
      }
    }
  });
  return *decoders[RowOf(encoding)];
}

}  // namespace

std::span<const TEncoding> Encodings() { return kEncodings; }

const TEncoding& DefaultEncoding() { return kEncodings[0]; }

const TEncoding& FallbackEncoding() { return kEncodings[0]; }

const TEncoding* FindEncoding(std::string_view name) {
  for (const TEncoding& encoding : kEncodings) {
    if (SameName(encoding.name, name) || HasAlias(encoding, name)) return &encoding;
  }
  return nullptr;
}

const TEncoding& EncodingNamed(std::string_view name) {
  for (const TEncoding& encoding : kEncodings) {
    if (encoding.name == name) return encoding;
  }
  return DefaultEncoding();
}

TCharacterUnit CharacterUnitOf(const TEncoding& encoding) {
  return IsOneBytePerCharacter(encoding) ? TCharacterUnit::Byte : TCharacterUnit::Utf8;
}

const TEncoding& EncodingOfFile(const TEncoding& chosen, TByteForm judged) {
  if (!IsJudged(chosen)) return chosen;
  if (judged == TByteForm::SingleByte) return FallbackEncoding();
  for (const TEncoding& encoding : kEncodings) {
    if (encoding.form == judged) return encoding;
  }
  return FallbackEncoding();
}

TMakeTranscoder QtTranscoders() {
  return [](TByteForm form) -> std::unique_ptr<TTranscoder> {
    return std::make_unique<TQtTranscoder>(form);
  };
}

QString DecodeLine(const TEncoding& encoding, std::string_view bytes) {
  if (!IsOneBytePerCharacter(encoding)) return DecodeUtf8Line(bytes);
  return LineDecoder(encoding).decode(
      QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<char32_t> FirstCharacterWithoutCode(const TEncoding& encoding, const QString& text) {
  if (!IsOneBytePerCharacter(encoding)) return std::nullopt;
  for (const char32_t c : text.toUcs4()) {
    QStringEncoder encoder(encoding.qtCodec, QStringConverter::Flag::Stateless);
    const QByteArray ignored = encoder.encode(QString::fromUcs4(&c, 1));
    if (encoder.hasError()) return c;
  }
  return std::nullopt;
}

std::string TypedBytes(const TEncoding& encoding, const QString& text) {
  if (!IsOneBytePerCharacter(encoding)) return EncodeUtf8(text);
  QStringEncoder encoder(encoding.qtCodec, QStringConverter::Flag::Stateless);
  const QByteArray bytes = encoder.encode(text);
  if (!encoder.hasError()) return bytes.toStdString();
  const char32_t culprit = FirstCharacterWithoutCode(encoding, text).value_or(0xFFFD);
  throw EConvertError(std::string(encoding.caption) + " has no code for the character " +
                      CodePointName(culprit));
}

}  // namespace vellumtrim
