#include "core/pattern_rewrites.h"

#include <algorithm>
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
  // A group the pattern lacks is named at the "$" that starts it: PCRE2's offset lies after
  // that, within the reference or just past it.
  std::size_t at = std::min<std::size_t>(length, with.size());
  if (done == PCRE2_ERROR_NOSUBSTRING && at > 0) {
    const std::size_t dollar = with.rfind('$', at - 1);
    if (dollar != std::string_view::npos) at = dollar;
  }
  throw EPatternError("Замена: ошибка у символа " +
                      std::to_string(CharacterAt(with, at, options.unit)) + ": " +
                      PatternReason(done));
}

// Texts of which every match holds one, so that the lines without one are passed by unasked.
class TRequiredTexts final {
 public:
  TRequiredTexts(std::string_view pattern, const TPatternOptions& options) {
    if (options.ignoreCase) return;
    m_texts = RequiredLiterals(pattern, options.unit);
    if (m_texts.size() > kMaxAnyMarkers) m_texts.clear();
    for (const std::string& text : m_texts) {
      m_views.emplace_back(text);
      m_probes.push_back(RarestBytesOf(text, {}));
    }
  }
  TRequiredTexts(const TRequiredTexts&) = delete;
  TRequiredTexts& operator=(const TRequiredTexts&) = delete;

  // False when the line cannot hold a match.
  bool MayMatch(std::string_view line) const noexcept {
    return m_views.empty() ||
           FindAnyMarker(line, m_views.data(), m_probes.data(), m_views.size()).at !=
               std::string_view::npos;
  }

 private:
  std::vector<std::string> m_texts;
  std::vector<std::string_view> m_views;
  std::vector<TMarkerProbe> m_probes;
};

// What a rule that searches for a pattern holds: the compiled pattern and its required texts,
// shared by the rule's copies, and a search of its own for each copy.
class TPatternRule {
 public:
  TPatternRule(std::string_view pattern, const TPatternOptions& options)
      : m_pattern(std::make_shared<const TCompiledPattern>(pattern, options)),
        m_required(std::make_shared<const TRequiredTexts>(pattern, options)),
        m_utf8(options.unit == TCharacterUnit::Utf8),
        m_search(std::make_unique<TPatternSearch>(m_pattern->Code())) {}
  TPatternRule(const TPatternRule& other)
      : m_pattern(other.m_pattern),
        m_required(other.m_required),
        m_utf8(other.m_utf8),
        m_search(std::make_unique<TPatternSearch>(m_pattern->Code())) {}
  TPatternRule(TPatternRule&&) = default;
  TPatternRule& operator=(const TPatternRule&) = delete;

 protected:
  const pcre2_code* Code() const noexcept { return m_pattern->Code(); }
  const TPatternSearch& Search() const noexcept { return *m_search; }
  bool MayMatch(std::string_view line) const noexcept { return m_required->MayMatch(line); }
  // The leftmost match in line from start on, with the options of pcre2_match: false for none.
  bool Match(std::string_view line, std::size_t start, uint32_t options) const {
    const int found = pcre2_match(Code(), Units(line), line.size(), start, options,
                                  m_search->Data(), m_search->Context());
    if (found == PCRE2_ERROR_NOMATCH) return false;
    if (found < 0) throw EPatternError("Регулярное выражение: " + PatternReason(found));
    return true;
  }
  // One step on from start: in UTF-8 past the bytes that continue a sequence, valid or not, as
  // PCRE2 steps after an empty match.
  std::size_t StepOn(std::string_view line, std::size_t start) const noexcept {
    ++start;
    while (m_utf8 && start < line.size() &&
           (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) {
      ++start;
    }
    return start;
  }
  // onMatch(from, to) for each match in line, left to right as a global substitution finds them
  // (after an empty match one not empty at the same place, else a step on), the search holding
  // the match meanwhile, until onMatch says false.
  template <typename TOnMatch>
  void ForEachMatch(std::string_view line, TOnMatch onMatch) const {
    std::size_t start = 0;
    uint32_t options = 0;
    while (start <= line.size()) {
      if (!Match(line, start, options)) {
        if (options == 0 || start == line.size()) return;
        start = StepOn(line, start);
        options = 0;
        continue;
      }
      const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(m_search->Data());
      const std::size_t from = ovector[0];
      const std::size_t to = ovector[1];
      if (!onMatch(from, to)) return;
      options = to > from ? 0 : PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
      start = to;
    }
  }

 private:
  std::shared_ptr<const TCompiledPattern> m_pattern;
  std::shared_ptr<const TRequiredTexts> m_required;
  bool m_utf8;
  std::unique_ptr<TPatternSearch> m_search;
};

class TMatchReplace final : public TPatternRule {
 public:
  TMatchReplace(std::string_view pattern, const TPatternOptions& options, std::string_view with)
      : TPatternRule(pattern, options), m_with(with) {}

  TLinePieces operator()(std::string_view line) {
    if (!MayMatch(line) || !Match(line, 0, 0)) return Whole(line);
    return Substituted(line);
  }

  // Whether the line comes out other than it was. The matches are walked as the substitution
  // walks them: while each is replaced by what it matched, the new line is the old one so far;
  // the first replaced by other text tells, unless it and the rest of the line agree as far as
  // either goes (a longer or a shorter text), where only the whole new line can.
  bool Changes(std::string_view line) {
    if (!MayMatch(line)) return false;
    bool changes = false;
    ForEachMatch(line, [&](std::size_t from, std::size_t to) {
      const std::string_view put = Replacement(line);
      if (put == line.substr(from, to - from)) return true;
      const std::string_view rest = line.substr(from);
      changes = put.substr(0, rest.size()) != rest.substr(0, put.size()) ||
                (Match(line, 0, 0) && Substituted(line).part[0] != line);
      return false;
    });
    return changes;
  }

 private:
  // The line with every match replaced, the first being the one just found.
  TLinePieces Substituted(std::string_view line) {
    // The first match is had: the substitution starts from it, and finds the others itself.
    uint32_t matched = PCRE2_SUBSTITUTE_MATCHED;
    if (m_room.size() < line.size() * 2 + 64) m_room.resize(line.size() * 2 + 64);
    for (;;) {
      PCRE2_SIZE length = m_room.size();
      const int done = pcre2_substitute(
          Code(), Units(line), line.size(), 0, kSubstitution | PCRE2_SUBSTITUTE_GLOBAL | matched,
          Search().Data(), Search().Context(), Units(m_with), m_with.size(),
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

  // What the match just found is replaced by.
  std::string_view Replacement(std::string_view line) {
    for (;;) {
      PCRE2_SIZE length = m_room.size();
      const int done = pcre2_substitute(
          Code(), Units(line), line.size(), 0,
          kSubstitution | PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY,
          Search().Data(), Search().Context(), Units(m_with), m_with.size(),
          reinterpret_cast<PCRE2_UCHAR*>(m_room.data()), &length);
      if (done >= 0) return {m_room.data(), length};
      if (done != PCRE2_ERROR_NOMEMORY) {
        throw EPatternError("Регулярное выражение: " + PatternReason(done));
      }
      // Without a search of its own, the match stays as it was found.
      m_room.resize(length + 1);
    }
  }

  std::string_view m_with;
  std::string m_room;
};

class TMatchExtract final : public TPatternRule {
 public:
  using TPatternRule::TPatternRule;

  std::span<const std::string_view> operator()(std::string_view line) {
    m_matches.clear();
    if (!MayMatch(line)) return {};
    ForEachMatch(line, [this, line](std::size_t from, std::size_t to) {
      if (to > from) m_matches.push_back(line.substr(from, to - from));
      return true;
    });
    return m_matches;
  }

 private:
  std::vector<std::string_view> m_matches;
};

}  // namespace

TLineRewrite ReplaceMatchingRewrite(std::string_view pattern, std::string_view with,
                                    const TPatternOptions& options) {
  if (pattern.empty()) return {};
  TMatchReplace rule(pattern, options, with);
  CheckReplacement(pattern, with, options);
  return rule;
}

TLineList::TLineWeight ReplaceMatchingChangeWeight(std::string_view pattern, std::string_view with,
                                                   const TPatternOptions& options) {
  if (pattern.empty()) return {};
  CheckReplacement(pattern, with, options);
  return [rule = TMatchReplace(pattern, options, with)](std::string_view line) mutable {
    return std::size_t{rule.Changes(line) ? 1U : 0U};
  };
}

TLineStage ExtractMatchingStage(std::string_view pattern, const TPatternOptions& options) {
  if (pattern.empty()) return TNoStage{};
  TMatchExtract rule(pattern, options);
  // A text of one byte is worth it here ("@" of an e-mail address): the lines a search over
  // whole blocks passes by are not asked one by one at all.
  std::shared_ptr<const TLineMatcher> holds;
  if (!options.ignoreCase) {
    const std::vector<std::string> texts = RequiredLiterals(pattern, options.unit, 1);
    if (texts.size() == 1) holds = MarkerMatcher(texts[0]);
  }
  return SplitStage(std::move(rule), std::move(holds));
}

}  // namespace vellumtrim
