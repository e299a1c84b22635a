#pragma once

#include <string>
#include <string_view>

#include "files/line_stream.h"
#include "text/encodings.h"

namespace vellumtrim {

// The batch's --encoding, read from the table of encodings (text/encodings.h).

// The row that an --encoding value names, by its name or an alias in any letter case; throws
// std::invalid_argument, naming the known values, for any other.
const TEncoding& EncodingOption(std::string_view value);

// The single-byte row that a --fallback value names, as EncodingOption reads it; throws
// std::invalid_argument, naming the single-byte rows, for any other.
const TEncoding& FallbackOption(std::string_view value);

// The --encoding lines of --help, one for each row.
std::string EncodingOptionsHelp(std::size_t descriptionColumn);

// The --fallback lines of --help, naming the single-byte rows.
std::string FallbackOptionHelp(std::size_t descriptionColumn);

// How a run reads INPUT in an encoding, and writes it back: with lineBreak after each line,
// or none, the break INPUT's lines end with (TStreamedLines::TForm::lineBreak).
TStreamedLines::TForm StreamFormFor(const TEncoding& encoding, std::optional<TLineBreak> lineBreak,
                                    bool stopAtZero);

// The encoding INPUT's lines are in, once the stream has told how it read them: for single-byte
// text judged by the file, the fallback.
const TEncoding& EncodingOfInput(const TEncoding& chosen, const TLoadedForm& found,
                                 const TEncoding& fallback);

}  // namespace vellumtrim
