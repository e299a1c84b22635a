// Checks ParseCount against a second, independent reading of its grammar: a regular
// expression for the accepted forms and the C library's conversions for the value.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "core/count_conversion.h"
#include "core/errors.h"

namespace {

std::optional<int32_t> ExpectedValue(const std::string& text) {
  static const std::regex decimal("^ *([+-]?)([0-9]+)$");
  static const std::regex hexadecimal("^ *(\\$|x|X|0x|0X)([0-9A-Fa-f]+)$");
  std::smatch match;
  if (std::regex_match(text, match, decimal)) {
    const std::string digits = match[2].str();
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero != std::string::npos && digits.size() - firstNonZero > 10) return std::nullopt;
    const long long value = std::strtoll((match[1].str() + digits).c_str(), nullptr, 10);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  if (std::regex_match(text, match, hexadecimal)) {
    const std::string digits = match[2].str();
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero != std::string::npos && digits.size() - firstNonZero > 8) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(digits.c_str(), nullptr, 16)));
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 64) return -1;  // the grammar holds no surprises that need long texts
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = ExpectedValue(text);
  std::optional<int32_t> actual;
  try {
    actual = vellumtrim::ParseCount(text);
  } catch (const vellumtrim::EConvertError& error) {
    // what() is a C string: a message quoting a 0 byte ends there.
    const std::string message = "'" + text + "' is not a valid integer value";
    if (error.what() != message.substr(0, message.find('\0'))) std::abort();
  }
  if (actual != expected || vellumtrim::TryParseCount(text) != expected) std::abort();
  if (actual && vellumtrim::ParseCount(vellumtrim::FormatCount(*actual)) != *actual) std::abort();
  return 0;
}
