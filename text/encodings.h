#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/line_rewrites.h"
#include "files/encoding_judge.h"
#include "files/transcoder.h"

namespace vellumtrim {

// The encodings the program reads and writes, one row each: the window's menu, the settings
// file's [Text] Encoding, the batch's --encoding, its help, completion and manual all read
// this table. A single-byte row differs from another in what its bytes show and in how typed
// texts become bytes; UTF-8 and UTF-16 rows hold their lines as UTF-8 and count characters
// as code points.
struct TEncoding {
  std::string_view name;     // in the settings file and on the command line
  std::string_view aliases;  // also taken on the command line, parted by blanks
  std::string_view caption;  // in the list's menu and the messages (UTF-8)
  // How its files' bytes become the lines' bytes, and what the judge calls them; none for
  // the row that judges each file.
  std::optional<TByteForm> form;
  const char* qtCodec;       // the codec's name for QStringDecoder and QStringEncoder
  std::string_view summary;  // a line of the batch's --help
};

std::span<const TEncoding> Encodings();
// The default: Windows-1251.
const TEncoding& DefaultEncoding();
// The single-byte encoding a file is read in when the judge finds it no UTF-8 or UTF-16, unless
// another is set (the window's [Text] Fallback, the batch's --fallback): Windows-1251.
const TEncoding& DefaultFallbackEncoding();
// The single-byte row of a fallback's name, as the settings file stores it: the default
// fallback for an unknown name or one of a row that is not one byte a character.
const TEncoding& FallbackNamed(std::string_view name);
// The row of a name or alias, in any letter case; nothing for an unknown one.
const TEncoding* FindEncoding(std::string_view name);
// The row of a name as the settings file stores it: the default for an unknown one.
const TEncoding& EncodingNamed(std::string_view name);

inline bool IsJudged(const TEncoding& encoding) { return !encoding.form.has_value(); }
inline bool IsOneBytePerCharacter(const TEncoding& encoding) {
  return encoding.form == TByteForm::SingleByte;
}
// What the operations count: bytes for a single-byte row, code points for the others.
TCharacterUnit CharacterUnitOf(const TEncoding& encoding);

// The row a file is read as: the chosen row, or for the judged one, the row the judge's
// verdict names (the fallback, a single-byte row, for single-byte text).
const TEncoding& EncodingOfFile(const TEncoding& chosen, TByteForm judged,
                                const TEncoding& fallback);

// The UTF-16 converters the line files are handed, made of Qt's codecs.
TMakeTranscoder QtTranscoders();

// A line's bytes as text: single-byte rows through their codec, the others as UTF-8 with a
// byte that begins no valid sequence shown as U+FFFD, so that the text shows as many
// characters as the line counts.
QString DecodeLine(const TEncoding& encoding, std::string_view bytes);

// The bytes an operation gets for a typed text in the lines' encoding. Throws EConvertError
// "<caption> has no code for the character U+XXXX" for a character that a single-byte row
// cannot hold, naming the first.
std::string TypedBytes(const TEncoding& encoding, const QString& text);
// The first character of text that the row cannot hold, or nothing when it holds all.
std::optional<char32_t> FirstCharacterWithoutCode(const TEncoding& encoding, const QString& text);

}  // namespace vellumtrim
