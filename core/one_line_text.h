#pragma once

#include <string>
#include <string_view>

namespace vellumtrim {

// What a one-line text field keeps of a text it is given: every line break (CR or LF) is
// dropped and the rest kept in order. A break would otherwise reach every line that an
// operation writes, and a saved line would become two. The window's text fields and the batch
// command's texts share this rule.
constexpr bool IsLineBreak(char32_t c) noexcept { return c == U'\n' || c == U'\r'; }

// The text without its line breaks; bytes other than CR and LF are kept as they are.
std::string WithoutLineBreaks(std::string_view text);

}  // namespace vellumtrim
