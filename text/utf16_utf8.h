#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vellumtrim {

// UTF-16 to UTF-8 and back for well-formed text, as Qt's converters convert it, several times
// quicker: the stream's UTF-16 goes through here, and through Qt's converters only where the
// text is not well-formed, so that what such text becomes, and the error it is, stay theirs.
// Runs of ASCII, and of characters below U+0800 (Cyrillic), are converted 32 units or 64
// bytes at a time by AVX-512's compress (VBMI2), 16 or 32 by AVX2, 8 or 16 by SSSE3's
// shuffles, each where the wider steps cannot take the run or the processor has none; on a
// processor without SSSE3, every conversion is left to Qt's converters (nullopt).

// The steps a conversion takes: the widest the processor has, or at most AVX2's or SSSE3's, as
// a processor without the wider ones takes them (so that the tests check each here).
enum class TSteps { Widest, Avx2, Ssse3 };

// Writes the UTF-8 of `units`, code units in the byte order named (an even number of bytes),
// to out, which has room for 3 bytes a unit; the bytes written. nullopt, with out's content
// undefined, where the units hold a lone surrogate, or without SSSE3.
std::optional<std::size_t> Utf16ToUtf8(std::string_view units, bool bigEndian, char* out,
                                       TSteps steps = TSteps::Widest) noexcept;

// Writes the UTF-16 of `utf8` in the byte order named to out, which has room for 2 bytes a
// byte of utf8; the bytes written. nullopt, with out's content undefined, where utf8 is not
// well-formed: a byte that starts no character, a sequence cut short, too long a form, a
// surrogate, a code point beyond U+10FFFF; or without SSSE3.
std::optional<std::size_t> Utf8ToUtf16(std::string_view utf8, bool bigEndian, char* out,
                                       TSteps steps = TSteps::Widest) noexcept;

}  // namespace vellumtrim
