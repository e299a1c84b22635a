/*
 * Filters out line breaks in one pass, into a string reserved at the full input size.
 */
#include "core/one_line_text.h"

namespace vellumtrim {

std::string WithoutLineBreaks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (!IsLineBreak(static_cast<unsigned char>(c))) kept += c;
  }
  return kept;
}

}  // namespace vellumtrim
