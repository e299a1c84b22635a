#include "core/pattern_rewrites.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/compiled_pattern.h"
#include "core/marker_search.h"
#include "core/required_literals.h"
#include "core/utf8_characters.h"

namespace vellumtrim {
namespace {

constexpr uint32_t kSubstitution =
    PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;

TLinePieces Whole(std::string_view line) {
  TLinePieces pieces;
  pieces.part[0] = line;
  pieces.count = 1;
  return pieces;
}

PCRE2_SPTR Units(std::string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

// The character of text at a byte offset, counted from 1 as the text's characters count.
std::size_t CharacterAt(std::string_view text, std::size_t offset, TCharacterUnit unit) {
  std::size_t characters = 1;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    if (unit != TCharacterUnit::Utf8 || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
      ++characters;
    }
  }
  return characters;
}

// Whether `with` names only groups the pattern has and is well formed, found by substituting it
// once for a match that is sure to be had: the pattern with an empty alternative after it
// matches the empty subject, with the same groups. The line end and "\E" close a comment of
// (?x) and a "\Q" that the pattern leaves open, so that the "|" is an alternative.
void CheckReplacement(std::string_view pattern, std::string_view with,
                      const TPatternOptions& options) {
  if (options.unit == TCharacterUnit::Utf8 && !IsWellFormedUtf8(with)) {
    std::size_t valid = 0;
    while (Utf8CharacterBytes(with, valid) > 1 || static_cast<unsigned char>(with[valid]) < 0x80) {
      valid += Utf8CharacterBytes(with, valid);
    }
    throw EPatternError("Замена: ошибка у символа " +
                        std::to_string(Utf8CharacterCount(with.substr(0, valid)) + 1) +
                        ": not valid UTF-8");
  }
  const TCompiledPattern anything(std::string(pattern) + "\n\\E|", options);
  PCRE2_UCHAR out[1];
  PCRE2_SIZE length = 1;
  const int done = pcre2_substitute(anything.Code(), Units(""), 0, 0, kSubstitution, nullptr,
                                    nullptr, Units(with), with.size(), out, &length);
  if (done >= 0 || done == PCRE2_ERROR_NOMEMORY) return;
  throw EPatternError("Замена: ошибка у символа " +
                      std::to_string(CharacterAt(with, length, options.unit)) + ": " +
                      PatternReason(done));
}

// Texts of which every match holds one, so that the lines without one are passed by unasked.
struct TRequiredTexts {
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  std::vector<TMarkerProbe> probes;
};

class TMatchReplace final {
 public:
  TMatchReplace(std::shared_ptr<const TCompiledPattern> pattern,
                std::shared_ptr<const TRequiredTexts> required, std::string_view with)
      : m_pattern(std::move(pattern)),
        m_required(std::move(required)),
        m_with(with),
        m_search(std::make_unique<TPatternSearch>(m_pattern->Code())) {}
  TMatchReplace(const TMatchReplace& other)
      : TMatchReplace(other.m_pattern, other.m_required, other.m_with) {}
  TMatchReplace& operator=(const TMatchReplace&) = delete;

  TLinePieces operator()(std::string_view line) {
    if (!m_required->views.empty() &&
        FindAnyMarker(line, m_required->views.data(), m_required->probes.data(),
                      m_required->views.size())
                .at == std::string_view::npos) {
      return Whole(line);
    }
    const pcre2_code* const code = m_pattern->Code();
    const int found =
        pcre2_match(code, Units(line), line.size(), 0, 0, m_search->Data(), m_search->Context());
    if (found == PCRE2_ERROR_NOMATCH) return Whole(line);
    if (found < 0) throw EPatternError("Регулярное выражение: " + PatternReason(found));
    // The first match is had: the substitution starts from it, and finds the others itself.
    uint32_t matched = PCRE2_SUBSTITUTE_MATCHED;
    if (m_room.size() < line.size() * 2 + 64) m_room.resize(line.size() * 2 + 64);
    for (;;) {
      PCRE2_SIZE length = m_room.size();
      const int done = pcre2_substitute(
          code, Units(line), line.size(), 0, kSubstitution | PCRE2_SUBSTITUTE_GLOBAL | matched,
          m_search->Data(), m_search->Context(), Units(m_with), m_with.size(),
          reinterpret_cast<PCRE2_UCHAR*>(m_room.data()), &length);
      if (done >= 0) {
        const std::string_view built(m_room.data(), length);
        return Whole(built.substr(0, built.find('\0')));
      }
      if (done != PCRE2_ERROR_NOMEMORY) {
        throw EPatternError("Регулярное выражение: " + PatternReason(done));
      }
      // length is now what the new line needs; the search starts afresh.
      m_room.resize(length + 1);
      matched = 0;
    }
  }

 private:
  std::shared_ptr<const TCompiledPattern> m_pattern;
  std::shared_ptr<const TRequiredTexts> m_required;
  std::string_view m_with;
  std::unique_ptr<TPatternSearch> m_search;
  std::string m_room;
};

}  // namespace

TLineRewrite ReplaceMatchingRewrite(std::string_view pattern, std::string_view with,
                                    const TPatternOptions& options) {
  if (pattern.empty()) return {};
  auto compiled = std::make_shared<const TCompiledPattern>(pattern, options);
  CheckReplacement(pattern, with, options);
  auto required = std::make_shared<TRequiredTexts>();
  if (!options.ignoreCase) {
    required->texts = RequiredLiterals(pattern, options.unit);
    if (required->texts.size() > kMaxAnyMarkers) required->texts.clear();
    for (const std::string& text : required->texts) {
      required->views.emplace_back(text);
      required->probes.push_back(RarestBytesOf(text, {}));
    }
  }
  return TMatchReplace(std::move(compiled), std::move(required), with);
}

}  // namespace vellumtrim
