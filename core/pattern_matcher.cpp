#include "core/pattern_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

#include "core/marker_search.h"
#include "core/required_literals.h"

namespace vellumtrim {
namespace {

// Where PCRE2's character tables keep the lower case and the other case of each byte
// (pcre2_maketables: lcc at 0, fcc at 256, 256 bytes each).
constexpr std::size_t kLowerCaseAt = 0;
constexpr std::size_t kOtherCaseAt = 256;

// The most stack a search may take in the JIT's own stack.
constexpr std::size_t kJitStackBytes = 4 * 1024 * 1024;

std::string Reason(int code) {
  PCRE2_UCHAR text[256];
  if (pcre2_get_error_message(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(text);
}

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
      : m_pattern(pattern), m_options(options) {
    m_compile = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(m_compile, PCRE2_NEWLINE_ANYCRLF);
    // A plain text takes no options of patterns: it has no "^", "$" or classes. "^" stands
    // after a line end at the end of the text too: a block of lines may end with an empty one,
    // right after the line end of the line before it.
    uint32_t flags = options.literal ? PCRE2_LITERAL : PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    if (options.ignoreCase) flags |= PCRE2_CASELESS;
    if (options.unit == TCharacterUnit::Utf8) {
      flags |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (options.literal ? 0 : PCRE2_UCP);
    } else if (options.ignoreCase && options.byteFold != nullptr) {
      UseFold(*options.byteFold);
    }
    int code = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                           &code, &offset, m_compile);
    if (m_code == nullptr) {
      Release();
      // The character where it went wrong, counted from 1 as the text's characters count.
      std::size_t characters = 0;
      for (std::size_t k = 0; k < offset && k < pattern.size(); ++k) {
        if (!(options.unit == TCharacterUnit::Utf8) ||
            (static_cast<unsigned char>(pattern[k]) & 0xC0) != 0x80) {
          ++characters;
        }
      }
      throw EPatternError("Регулярное выражение: ошибка у символа " +
                          std::to_string(characters + 1) + ": " + Reason(code));
    }
    // Without the JIT (a processor it does not know) the interpreter does the same work.
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    m_match = pcre2_match_context_create(nullptr);
    m_stack = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);
    pcre2_jit_stack_assign(m_match, nullptr, m_stack);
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
  ~TPatternMatcher() override { Release(); }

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
    const int found = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), end, from,
                                  0, m_data, m_match);
    if (found == PCRE2_ERROR_NOMATCH) return {};
    if (found < 0) throw EPatternError("Регулярное выражение: " + Reason(found));
    const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(m_data);
    // \K may end a match before its start: its length is then 0.
    return {ovector[0], ovector[1] > ovector[0] ? ovector[1] - ovector[0] : 0};
  }

  // Case as the encoding has it, instead of the C locale's ASCII only.
  void UseFold(const TByteFold& fold) {
    m_tables = const_cast<uint8_t*>(pcre2_maketables(nullptr));
    for (std::size_t b = 0; b < 256; ++b) {
      m_tables[kLowerCaseAt + b] = fold[b];
      uint8_t other = static_cast<uint8_t>(b);
      for (std::size_t c = 0; c < 256; ++c) {
        if (c != b && fold[c] == fold[b]) other = static_cast<uint8_t>(c);
      }
      m_tables[kOtherCaseAt + b] = other;
    }
    pcre2_set_character_tables(m_compile, m_tables);
  }

  void Release() noexcept {
    pcre2_jit_stack_free(m_stack);
    pcre2_match_context_free(m_match);
    pcre2_match_data_free(m_data);
    pcre2_code_free(m_code);
    pcre2_compile_context_free(m_compile);
    if (m_tables != nullptr) pcre2_maketables_free(nullptr, m_tables);
    m_stack = nullptr;
    m_match = nullptr;
    m_data = nullptr;
    m_code = nullptr;
    m_compile = nullptr;
    m_tables = nullptr;
  }

  const std::string m_pattern;
  const TPatternOptions m_options;
  pcre2_compile_context* m_compile = nullptr;
  uint8_t* m_tables = nullptr;
  pcre2_code* m_code = nullptr;
  pcre2_match_data* m_data = nullptr;
  pcre2_match_context* m_match = nullptr;
  pcre2_jit_stack* m_stack = nullptr;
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
