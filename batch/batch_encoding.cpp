/*
 * Turns the batch's encoding options into rows of the encodings table, and builds their help lines
 * and the form a stream is read in. The option readers return references to rows, whose addresses
 * the argument parser keeps for the run. Help and error messages walk the same table, so they
 * follow its rows. EncodingOfInput has its turn later, once the stream has reported the form it
 * found.
 */
#include "batch/batch_encoding.h"

#include <stdexcept>

namespace vellumtrim {

const TEncoding& EncodingOption(std::string_view value) {
  if (const TEncoding* encoding = FindEncoding(value)) return *encoding;
  std::string known;
  for (const TEncoding& encoding : Encodings()) {
    known += known.empty() ? "" : ", ";
    known += encoding.name;
  }
  throw std::invalid_argument("unknown encoding '" + std::string(value) + "' (" + known +
                              " are known)");
}

const TEncoding& FallbackOption(std::string_view value) {
  const TEncoding* encoding = FindEncoding(value);
  // A known encoding that is not one byte a character ends in the same error as an unknown name.
  if (encoding != nullptr && IsOneBytePerCharacter(*encoding)) return *encoding;
  std::string known;
  for (const TEncoding& row : Encodings()) {
    if (!IsOneBytePerCharacter(row)) continue;
    known += known.empty() ? "" : ", ";
    known += row.name;
  }
  throw std::invalid_argument("--fallback takes a single-byte encoding, not '" +
                              std::string(value) + "' (" + known + " are known)");
}

std::string EncodingOptionsHelp(std::size_t descriptionColumn) {
  std::string help;
  for (const TEncoding& encoding : Encodings()) {
    std::string call = "  --encoding " + std::string(encoding.name);
    // At column 28 a call of 18 characters gets 10 spaces. One of 28 or more gets a single space,
    // as the unsigned subtraction would wrap around if it were longer.
    call.append(call.size() < descriptionColumn ? descriptionColumn - call.size() : 1, ' ');
    help += call + std::string(encoding.summary) + "\n";
  }
  return help;
}

std::string FallbackOptionHelp(std::size_t descriptionColumn) {
  std::string names;
  for (const TEncoding& encoding : Encodings()) {
    if (!IsOneBytePerCharacter(encoding)) continue;
    names += names.empty() ? "" : ", ";
    names += encoding.name;
    // The default is recognised by its address, so DefaultFallbackEncoding must refer to the
    // table's own row.
    if (&encoding == &DefaultFallbackEncoding()) names += " (the default)";
  }
  std::string call = "  --fallback NAME";
  call.append(call.size() < descriptionColumn ? descriptionColumn - call.size() : 1, ' ');
  return call + "with --encoding auto, read an INPUT judged neither UTF-8 nor\n" +
         std::string(descriptionColumn, ' ') + "UTF-16 in NAME: " + names + "\n";
}

TStreamedLines::TForm StreamFormFor(const TEncoding& encoding, std::optional<TLineBreak> lineBreak,
                                    bool stopAtZero) {
  TStreamedLines::TForm form;
  form.form = encoding.form;
  form.transcoder = QtTranscoders();
  form.lineBreak = lineBreak;
  form.stopAtZero = stopAtZero;
  return form;
}

const TEncoding& EncodingOfInput(const TEncoding& chosen, const TLoadedForm& found,
                                 const TEncoding& fallback) {
  return EncodingOfFile(chosen, found.form, fallback);
}

}  // namespace vellumtrim
