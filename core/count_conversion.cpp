/*
 * Converts between text and signed 32-bit numbers. TryParseCount skips leading spaces, chooses the
 * notation from the first characters and passes the bare digits to ParseHex or ParseDecimal, whose
 * nullopt it hands on. ParseCount is built on it and turns that nullopt into an exception.
 */
#include "core/count_conversion.h"

#include "core/errors.h"

namespace vellumtrim {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// digits must be one or more hexadecimal digits with a value up to FFFFFFFF.
std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow, however long the input.
    if (value > UINT32_MAX) return std::nullopt;
  }
  // Keeps the bit pattern: FFFFFFFF gives -1 and 80000000 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  // The negative range reaches one further: 2147483648 passes only after a minus sign.
  const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX};
  uint64_t value = 0;
  for (char c : digits) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  // Negated in 64 bits, since 2147483648 itself does not fit int32_t.
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                       : static_cast<int64_t>(value));
}

}  // namespace

std::optional<int32_t> TryParseCount(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string_view rest = text.substr(i);
  if (rest.empty()) return std::nullopt;
  if (rest[0] == '-' || rest[0] == '+') return ParseDecimal(rest.substr(1), rest[0] == '-');
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') return ParseHex(rest.substr(1));
  // Must come before the decimal fallback, which would reject the x; "0x" alone leaves no digits
  // and fails.
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return ParseHex(rest.substr(2));
  }
  return ParseDecimal(rest, false);
}

int32_t ParseCount(std::string_view text) {
  const std::optional<int32_t> value = TryParseCount(text);
  if (!value) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return *value;
}

std::string FormatCount(int32_t value) { return std::to_string(value); }

}  // namespace vellumtrim
