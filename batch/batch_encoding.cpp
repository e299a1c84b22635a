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

std::string EncodingOptionsHelp(std::size_t descriptionColumn) {
  std::string help;
  for (const TEncoding& encoding : Encodings()) {
    std::string call = "  --encoding " + std::string(encoding.name);
    call.append(call.size() < descriptionColumn ? descriptionColumn - call.size() : 1, ' ');
    help += call + std::string(encoding.summary) + "\n";
  }
  return help;
}

TStreamedLines::TForm StreamFormFor(const TEncoding& encoding, bool keepLineBreaks,
                                    bool stopAtZero) {
  TStreamedLines::TForm form;
  form.form = encoding.form;
  form.transcoder = QtTranscoders();
  form.keepLineBreaks = keepLineBreaks;
  form.stopAtZero = stopAtZero;
  return form;
}

const TEncoding& EncodingOfInput(const TEncoding& chosen, const TLoadedForm& found) {
  return EncodingOfFile(chosen, found.form);
}

}  // namespace vellumtrim
