#include "text/encodings.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/available_cores.h"
#include "core/errors.h"
#include "text/operation_text.h"
#include "text/piece_threads.h"
#include "text/utf16_utf8.h"
#include "text/windows_1251.h"

namespace vellumtrim {
namespace {

// The first row is the default, and what the judge falls back to unless told otherwise.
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
     "judge each INPUT: UTF-8, UTF-16 or the --fallback encoding"},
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

// Converts `text` in pieces at once, each cut where `cuttable` allows, and appends the pieces'
// conversions in order: a big file's conversion is a few times quicker so. Each piece is
// converted into its own part of `scratch`, at most bound(piece) bytes long (an even number, so
// that a part may hold UTF-16); the scratch is kept from block to block, so that the conversion
// of a block touches no fresh memory.
// How many threads convert a block at once, the caller's among them: a file's decoding and its
// encoding run at once, on half the cores each.
unsigned ConvertingThreads() { return std::clamp(AvailableCores() / 2, 1U, 8U); }

// Converts text in pieces at once, each written from where the most that the pieces before it
// could become ends, then moved down to where they did end; one piece goes straight where it
// belongs. The bytes written to out, which has room for the bound of every piece.
template <typename Cuttable, typename Bound, typename Convert>
std::size_t ConvertInPieces(std::string_view text, Cuttable cuttable, Bound bound, Convert convert,
                            TPieceThreads& threads, char* out) {
  constexpr std::size_t kLeastPiece = std::size_t{64} << 10;
  // Twice as many pieces as threads: a thread that wakes late takes a smaller share.
  const unsigned most = ConvertingThreads() == 1 ? 1 : 2 * ConvertingThreads();
  std::vector<std::string_view> pieces;
  while (text.size() >= 2 * kLeastPiece && pieces.size() + 1 < most) {
    std::size_t cut = text.size() / (most - pieces.size());
    while (cut < text.size() && !cuttable(text, cut)) ++cut;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.push_back(text);
  if (pieces.size() == 1) return convert(pieces[0], out);
  std::vector<std::size_t> at{0};
  for (std::string_view piece : pieces) at.push_back(at.back() + bound(piece));
  std::vector<std::size_t> converted(pieces.size());
  threads.Run(pieces.size(),
              [&](std::size_t k) { converted[k] = convert(pieces[k], out + at[k]); });
  std::size_t written = converted[0];
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    std::memmove(out + written, out + at[k], converted[k]);
    written += converted[k];
  }
  return written;
}

bool IsHighSurrogate(std::string_view unit, bool bigEndian) {
  const auto high = static_cast<unsigned char>(unit[bigEndian ? 0 : 1]);
  return high >= 0xD8 && high <= 0xDB;
}

// Well-formed text goes through our own conversion (text/utf16_utf8.h), anything else through
// Qt's converters, piece by piece, so that what such text becomes and its error stay theirs.
class TQtTranscoder final : public TTranscoder {
 public:
  // The converter of the machine's own order (Utf16) where the form's is that order.
  explicit TQtTranscoder(TByteForm form)
      : m_converter(form == TByteForm::Utf16Be
                        ? (QSysInfo::ByteOrder == QSysInfo::BigEndian ? QStringConverter::Utf16
                                                                      : QStringConverter::Utf16BE)
                        : (QSysInfo::ByteOrder == QSysInfo::LittleEndian
                               ? QStringConverter::Utf16
                               : QStringConverter::Utf16LE)),
        m_bigEndian(form == TByteForm::Utf16Be) {}

  std::size_t Decode(std::string_view bytes, char* utf8) override {
    char* out = utf8;
    // A code unit or a surrogate pair that the end of the bytes before cut is made whole from
    // the first of these and converted on its own, so that the rest is not copied.
    while (!m_pending.empty() && !bytes.empty() && !IsWhole(m_pending)) {
      m_pending.push_back(bytes.front());
      bytes.remove_prefix(1);
    }
    if (!m_pending.empty()) {
      if (!IsWhole(m_pending)) return 0;
      const std::string whole = std::move(m_pending);
      m_pending.clear();
      out += DecodeWhole(whole, out);
    }
    // A code unit or a surrogate pair that the end cuts waits for the next bytes.
    std::size_t whole = bytes.size() & ~std::size_t{1};
    if (whole >= 2 && IsHighSurrogate(bytes.substr(whole - 2, 2), m_bigEndian)) whole -= 2;
    m_pending.assign(bytes.substr(whole));
    bytes.remove_suffix(bytes.size() - whole);
    out += DecodeWhole(bytes, out);
    return static_cast<std::size_t>(out - utf8);
  }

  bool Failed() const override { return m_failed || !m_pending.empty(); }

  std::size_t Encode(std::string_view utf8, char* bytes) override {
    const auto cuttable = [](std::string_view text, std::size_t at) {
      return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    // A UTF-8 byte becomes at most one code unit, two bytes.
    const auto bound = [](std::string_view piece) { return piece.size() * 2; };
    const auto convert = [this](std::string_view piece, char* out) -> std::size_t {
      if (const std::optional<std::size_t> written = Utf8ToUtf16(piece, m_bigEndian, out)) {
        return *written;
      }
      QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | kKeepMark);
      const QByteArrayView in(piece.data(), static_cast<qsizetype>(piece.size()));
      if (m_converter == QStringConverter::Utf16) {
        // Every piece starts at an even offset of the even address given.
        auto* units = reinterpret_cast<QChar*>(out);
        return static_cast<std::size_t>(decoder.appendToBuffer(units, in) - units) * 2;
      }
      QStringEncoder encoder(m_converter, QStringConverter::Flag::Stateless);
      const QString text = decoder.decode(in);
      return static_cast<std::size_t>(encoder.appendToBuffer(out, text) - out);
    };
    return ConvertInPieces(utf8, cuttable, bound, convert, m_threads, bytes);
  }

 private:
  // Whether the bytes end where a piece may end: after a code unit that is no high surrogate.
  bool IsWhole(std::string_view bytes) const {
    return bytes.size() % 2 == 0 &&
           !(bytes.size() >= 2 && IsHighSurrogate(bytes.substr(bytes.size() - 2), m_bigEndian));
  }

  // Converts whole code units, cut where no pair is.
  std::size_t DecodeWhole(std::string_view bytes, char* utf8) {
    const auto cuttable = [this](std::string_view text, std::size_t at) {
      return at % 2 == 0 && !IsHighSurrogate(text.substr(at - 2, 2), m_bigEndian);
    };
    // A code unit becomes at most three bytes; a surrogate pair, two units, four.
    const auto bound = [](std::string_view piece) { return piece.size() / 2 * 3; };
    const auto convert = [this](std::string_view piece, char* out) -> std::size_t {
      if (const std::optional<std::size_t> written = Utf16ToUtf8(piece, m_bigEndian, out)) {
        return *written;
      }
      QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
      char* end = nullptr;
      if (m_converter == QStringConverter::Utf16) {
        // Code units in the machine's own order are a string as they stand.
        end =
            toUtf8.appendToBuffer(out, QStringView(reinterpret_cast<const char16_t*>(piece.data()),
                                                   static_cast<qsizetype>(piece.size() / 2)));
      } else {
        QStringDecoder decoder(m_converter, QStringConverter::Flag::Stateless | kKeepMark);
        const QString text =
            decoder.decode(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
        if (decoder.hasError()) m_failed = true;
        end = toUtf8.appendToBuffer(out, text);
      }
      if (toUtf8.hasError()) m_failed = true;  // a lone surrogate
      return static_cast<std::size_t>(end - out);
    };
    return ConvertInPieces(bytes, cuttable, bound, convert, m_threads, utf8);
  }

  const QStringConverter::Encoding m_converter;
  const bool m_bigEndian;
  std::string m_pending;
  std::atomic<bool> m_failed{false};
  TPieceThreads m_threads{ConvertingThreads() - 1};  // last: they end before what they use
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

const TEncoding& DefaultFallbackEncoding() { return kEncodings[0]; }

const TEncoding& FallbackNamed(std::string_view name) {
  const TEncoding& named = EncodingNamed(name);
  return IsOneBytePerCharacter(named) ? named : DefaultFallbackEncoding();
}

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

const TEncoding& EncodingOfFile(const TEncoding& chosen, TByteForm judged,
                                const TEncoding& fallback) {
  if (!IsJudged(chosen)) return chosen;
  if (judged == TByteForm::SingleByte) return fallback;
  for (const TEncoding& encoding : kEncodings) {
    if (encoding.form == judged) return encoding;
  }
  return fallback;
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
