#include "core/line_keys.h"

#include <cstdint>

namespace vellumtrim {
namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A count of digits, in four bytes that compare as the count does.
void AppendCount(uint32_t count, std::string& key) {
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(count >> shift));
}

}  // namespace

void AppendNumberKey(std::string_view line, std::string& key) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  const bool negative = p < line.size() && line[p] == '-';
  if (negative) ++p;
  while (p < line.size() && line[p] == '0') ++p;
  const std::size_t integerStart = p;
  while (p < line.size() && IsDigit(line[p])) ++p;
  const std::string_view integer = line.substr(integerStart, p - integerStart);
  std::string_view fraction;
  if (p < line.size() && line[p] == '.') {
    const std::size_t fractionStart = ++p;
    while (p < line.size() && IsDigit(line[p])) ++p;
    fraction = line.substr(fractionStart, p - fractionStart);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  }
  // Negative numbers first, then zero, then the positive ones; among those of one sign the
  // longer integer part is the larger, then the digits decide.
  if (integer.empty() && fraction.empty()) {
    key.push_back('\x02');
    return;
  }
  const auto digits = static_cast<uint32_t>(integer.size());
  if (!negative) {
    key.push_back('\x03');
    AppendCount(digits, key);
    key.append(integer).append(fraction);
    return;
  }
  // A negative number's digits turned round, so that the larger magnitude comes first; the end
  // byte above every digit puts -5 after -5.1.
  key.push_back('\x01');
  AppendCount(UINT32_MAX - digits, key);
  for (const std::string_view part : {integer, fraction}) {
    for (const char c : part) key.push_back(static_cast<char>('9' - c + '0'));
  }
  key.push_back('\xFF');
}

TLineKeys CaseFoldedKeys(const TCaseMapping& lower, TCharacterUnit unit) {
  return [&lower, unit]() -> TLineKey {
    TLineRewrite fold = CaseRewrite(lower, unit);
    return [fold = std::move(fold)](std::string_view line, std::string& key) {
      const TLinePieces pieces = fold(line);
      for (int i = 0; i < pieces.count; ++i) key.append(pieces.part[i]);
    };
  };
}

}  // namespace vellumtrim
