#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {

// The signed 32-bit number that text spells: leading spaces (byte 32 only), then either a
// sign and decimal digits, or "$", "x", "X", "0x", "0X" and up to 32 bits of hexadecimal
// digits (taken as signed), or decimal digits; nothing may follow. Anything else fails
// with EConvertError "'<text>' is not a valid integer value", text exactly as passed.
int32_t ParseCount(std::string_view text);

// The same grammar without an error: nullopt where ParseCount would fail.
std::optional<int32_t> TryParseCount(std::string_view text) noexcept;

// value in decimal, "-" before a negative value, no leading zeros, no grouping.
std::string FormatCount(int32_t value);

}  // namespace vellumtrim
