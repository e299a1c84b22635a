/*
 * Formats through QString in upper-case hex, padding short values with zeros: 0x9 gives U+0009,
 * 0x1F600 gives U+1F600.
 */
#include "text/operation_text.h"

#include <QString>

namespace vellumtrim {

std::string CodePointName(char32_t character) {
  return "U+" + QString::number(static_cast<uint>(character), 16)
                    .toUpper()
                    .rightJustified(4, QLatin1Char('0'))
                    .toStdString();
}

}  // namespace vellumtrim
