#include "core/required_literals.h"

#include <cctype>
#include <optional>

namespace vellumtrim {
namespace {

bool IsAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Where the character class that opens at `at` ends (just past its "]"), or npos.
std::size_t ClassEnd(std::string_view p, std::size_t at) {
  std::size_t k = at + 1;
  if (k < p.size() && p[k] == '^') ++k;
  if (k < p.size() && p[k] == ']') ++k;  // a "]" first is a member
  for (; k < p.size(); ++k) {
    if (p[k] == '\\') {
      ++k;
    } else if (p[k] == '[' && k + 1 < p.size() && p[k + 1] == ':') {
      const std::size_t close = p.find(":]", k + 2);
      if (close == std::string_view::npos) return close;
      k = close + 1;
    } else if (p[k] == ']') {
      return k + 1;
    }
  }
  return std::string_view::npos;
}

// The alternatives of a group's content when each is plain text, else nullopt.
std::optional<std::vector<std::string>> PlainAlternatives(std::string_view content) {
  std::vector<std::string> alternatives(1);
  for (std::size_t k = 0; k < content.size(); ++k) {
    const char c = content[k];
    if (c == '|') {
      alternatives.emplace_back();
    } else if (c == '\\' && k + 1 < content.size() && !IsAsciiAlnum(content[k + 1])) {
      alternatives.back().push_back(content[++k]);
    } else if (std::string_view("\\[](){}.*+?^$").find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      alternatives.back().push_back(c);
    }
  }
  return alternatives;
}

// The minimum of the quantifier at `at`, and where it ends; {1, at} when there is none.
struct TQuantifier {
  std::size_t minimum = 1;
  std::size_t end = 0;
  bool repeats = false;
};
std::optional<TQuantifier> QuantifierAt(std::string_view p, std::size_t at) {
  TQuantifier q{1, at, false};
  if (at >= p.size()) return q;
  const char c = p[at];
  if (c == '?' || c == '*') return TQuantifier{0, at + 1, c == '*'};
  if (c == '+') return TQuantifier{1, at + 1, true};
  if (c != '{') return q;
  std::size_t k = at + 1;
  std::size_t minimum = 0;
  bool digits = false;
  while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k])) != 0) {
    minimum = minimum * 10 + static_cast<std::size_t>(p[k] - '0');
    if (minimum > 1000000) return std::nullopt;
    digits = true;
    ++k;
  }
  if (!digits) return std::nullopt;  // "{" as a plain character, or "{,n}": not judged
  while (k < p.size() && p[k] != '}') ++k;
  if (k >= p.size()) return std::nullopt;
  return TQuantifier{minimum, k + 1, true};
}

}  // namespace

std::vector<std::string> RequiredLiterals(std::string_view p, TCharacterUnit unit,
                                          std::size_t leastBytes) {
  const bool multiByte = unit == TCharacterUnit::Utf8;
  std::vector<std::vector<std::string>> found;  // each: one of these stands in every match
  std::string run;
  const auto flush = [&] {
    if (!run.empty()) found.push_back({run});
    run.clear();
  };
  std::size_t k = 0;
  while (k < p.size()) {
    const char c = p[k];
    std::size_t end = k + 1;
    std::optional<std::string> literal;  // the item's text, when it is plain text
    std::optional<std::vector<std::string>> set;
    if (c == '\\') {
      if (k + 1 >= p.size()) return {};
      const char e = p[k + 1];
      if (IsAsciiAlnum(e)) {
        // \d, \w, \s, \b and the like are no text; those with arguments are not judged.
        if (std::string_view("xopPgkNcQEu0123456789").find(e) != std::string_view::npos) return {};
      } else {
        literal = std::string(1, e);
      }
      end = k + 2;
    } else if (c == '[') {
      end = ClassEnd(p, k);
      if (end == std::string_view::npos) return {};
    } else if (c == '(') {
      if (k + 1 < p.size() && (p[k + 1] == '?' || p[k + 1] == '*')) return {};
      int depth = 0;
      std::size_t close = k;
      for (; close < p.size(); ++close) {
        if (p[close] == '\\') {
          ++close;
        } else if (p[close] == '[') {
          close = ClassEnd(p, close);
          if (close == std::string_view::npos) return {};
          --close;
        } else if (p[close] == '(') {
          ++depth;
        } else if (p[close] == ')' && --depth == 0) {
          break;
        }
      }
      if (close >= p.size()) return {};
      set = PlainAlternatives(p.substr(k + 1, close - k - 1));
      end = close + 1;
    } else if (c == '|' || c == ')' || c == '*' || c == '+' || c == '?' || c == '{') {
      return {};
    } else if (c == '.' || c == '^' || c == '$') {
      // no text
    } else {
      std::size_t bytes = 1;
      if (multiByte && (static_cast<unsigned char>(c) & 0xC0) == 0xC0) {
        while (k + bytes < p.size() && (static_cast<unsigned char>(p[k + bytes]) & 0xC0) == 0x80) {
          ++bytes;
        }
      }
      literal = std::string(p.substr(k, bytes));
      end = k + bytes;
    }
    const std::optional<TQuantifier> quantifier = QuantifierAt(p, end);
    if (!quantifier) return {};
    k = quantifier->end;
    if (quantifier->minimum == 0) {
      flush();
      continue;
    }
    if (literal) {
      run += *literal;
      if (quantifier->repeats) flush();
      continue;
    }
    flush();
    if (set) found.push_back(*set);
  }
  flush();
  // The set whose shortest text is longest; of two alike, the smaller set.
  std::vector<std::string> best;
  std::size_t bestShortest = leastBytes - 1;
  for (const std::vector<std::string>& texts : found) {
    std::size_t shortest = std::string::npos;
    for (const std::string& text : texts) shortest = std::min(shortest, text.size());
    if (shortest > bestShortest ||
        (shortest == bestShortest && !best.empty() && texts.size() < best.size())) {
      best = texts;
      bestShortest = shortest;
    }
  }
  return best;
}

}  // namespace vellumtrim
