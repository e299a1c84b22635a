#include "core/pattern_matcher.h"

#include <string>
#include <vector>

#include "core/compiled_pattern.h"
#include "core/marker_search.h"
#include "core/required_literals.h"

namespace vellumtrim {
namespace {

// Whether a pattern finds in a block of lines, at the same place, every match that it finds
// in one line alone: not when it looks around itself, at the subject's ends, or gives up
// backtracking (lookaround, options and verbs in "(?" and "(*", \A \Z \z \G \K, possessive
// quantifiers), which would see the lines next to it. Judged by its text, on the safe side.
bool SearchesBlocksSafely(std::string_view pattern) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char c = pattern[k];
    const char next = k + 1 < pattern.size() ? pattern[k + 1] : '\0';
    if (c == '\\') {
      if (std::string_view("AZzGK").find(next) != std::string_view::npos && next != '\0') {
        return false;
      }
      ++k;
    } else if (c == '(' && (next == '*' ||
                            (next == '?' && (k + 2 >= pattern.size() || pattern[k + 2] != ':')))) {
      return false;
    } else if ((c == '*' || c == '+' || c == '?' || c == '}') && next == '+') {
      return false;
    }
  }
  return true;
}

class TPatternMatcher final : public TLineMatcher {
 public:
  TPatternMatcher(std::string_view pattern, const TPatternOptions& options)
      : m_pattern(pattern),
        m_options(options),
        m_compiled(pattern, options),
        m_search(m_compiled.Code()) {
    m_blocks =
        options.literal || SearchesBlocksSafely(pattern) ? TBlocks::LineEndsBetween : TBlocks::None;
    if (options.literal) m_blocks = TBlocks::AnyBytesBetween;
    if (!options.literal && !options.ignoreCase && m_blocks != TBlocks::None) {
      m_required = RequiredLiterals(pattern, options.unit);
      if (m_required.size() > kMaxAnyMarkers) m_required.clear();
      for (const std::string& text : m_required) {
        m_texts.emplace_back(text);
        m_probes.push_back(RarestBytesOf(text, {}));
      }
    }
  }
  TPatternMatcher(const TPatternMatcher&) = delete;
  TPatternMatcher& operator=(const TPatternMatcher&) = delete;

  bool Matches(std::string_view line) const override {
    if (!m_texts.empty() && FindRequired(line).at == kNone) return false;
    return Match(line, 0, line.size()).at != kNone;
  }
  TBlocks SearchesBlocks() const noexcept override { return m_blocks; }
  THit Find(std::string_view block) const override {
    if (m_texts.empty()) return Match(block, 0, block.size());
    // The lines that hold one of the texts every match holds, from the leftmost on, are
    // asked one by one: the pattern never runs over the lines between them.
    std::size_t from = 0;
    for (;;) {
      const TAnyMarkerHit found = FindRequired(block.substr(from));
      if (found.at == kNone) return {};
      const std::size_t hit = from + found.at;
      std::size_t lineStart = hit;
      while (lineStart > from && !IsLineEnd(block[lineStart - 1])) --lineStart;
      std::size_t lineEnd = hit;
      while (lineEnd < block.size() && !IsLineEnd(block[lineEnd])) ++lineEnd;
      const THit match = Match(block, lineStart, lineEnd);
      if (match.at != kNone) return match;
      if (lineEnd == block.size()) return {};
      from = lineEnd + 1;
    }
  }
  void RankBytesBy(std::string_view sample) const override {
    for (std::size_t k = 0; k < m_texts.size(); ++k) {
      m_probes[k] = RarestBytesOf(m_texts[k], sample.substr(0, 64 * 1024));
    }
  }
  // Compiled again: a match writes into match data and a JIT stack of its own.
  std::unique_ptr<TLineMatcher> Twin() const override {
    auto twin = std::make_unique<TPatternMatcher>(m_pattern, m_options);
    twin->m_probes = m_probes;
    return twin;
  }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;

  static bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }

  // The leftmost match in subject[from, end), which is where the subject ends for the pattern.
  THit Match(std::string_view subject, std::size_t from, std::size_t end) const {
    const int found = pcre2_match(m_compiled.Code(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                  end, from, 0, m_search.Data(), m_search.Context());
    if (found == PCRE2_ERROR_NOMATCH) return {};
    if (found < 0) throw EPatternError("Регулярное выражение: " + PatternReason(found));
    const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(m_search.Data());
    // \K may end a match before its start: its length is then 0.
    return {ovector[0], ovector[1] > ovector[0] ? ovector[1] - ovector[0] : 0};
  }

  const std::string m_pattern;
  const TPatternOptions m_options;
  const TCompiledPattern m_compiled;
  const TPatternSearch m_search;
  TBlocks m_blocks = TBlocks::None;
  TAnyMarkerHit FindRequired(std::string_view text) const noexcept {
    return FindAnyMarker(text, m_texts.data(), m_probes.data(), m_texts.size());
  }

  // Texts of which every match holds one (required_literals.h), and the bytes each is
  // filtered by.
  std::vector<std::string> m_required;
  std::vector<std::string_view> m_texts;
  mutable std::vector<TMarkerProbe> m_probes;
};

}  // namespace

std::unique_ptr<TLineMatcher> PatternMatcher(std::string_view pattern,
                                             const TPatternOptions& options) {
  return std::make_unique<TPatternMatcher>(pattern, options);
}

}  // namespace vellumtrim
