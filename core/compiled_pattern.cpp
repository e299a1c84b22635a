#include "core/compiled_pattern.h"

namespace vellumtrim {
namespace {

// Where PCRE2's character tables keep the lower case and the other case of each byte
// (pcre2_maketables: lcc at 0, fcc at 256, 256 bytes each).
constexpr std::size_t kLowerCaseAt = 0;
constexpr std::size_t kOtherCaseAt = 256;

}  // namespace

std::string PatternReason(int code) {
  PCRE2_UCHAR text[256];
  if (pcre2_get_error_message(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(text);
}

TCompiledPattern::TCompiledPattern(std::string_view pattern, const TPatternOptions& options) {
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
  m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &code,
                         &offset, m_compile);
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
    throw EPatternError("Регулярное выражение: ошибка у символа " + std::to_string(characters + 1) +
                        ": " + PatternReason(code));
  }
  // Without the JIT (a processor it does not know) the interpreter does the same work.
  pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
}

void TCompiledPattern::UseFold(const TByteFold& fold) {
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

void TCompiledPattern::Release() noexcept {
  pcre2_code_free(m_code);
  pcre2_compile_context_free(m_compile);
  if (m_tables != nullptr) pcre2_maketables_free(nullptr, m_tables);
  m_code = nullptr;
  m_compile = nullptr;
  m_tables = nullptr;
}

TPatternSearch::TPatternSearch(const pcre2_code* code)
    : m_data(pcre2_match_data_create_from_pattern(code, nullptr)),
      m_match(pcre2_match_context_create(nullptr)),
      m_stack(pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr)) {
  pcre2_jit_stack_assign(m_match, nullptr, m_stack);
}

TPatternSearch::~TPatternSearch() {
  pcre2_jit_stack_free(m_stack);
  pcre2_match_context_free(m_match);
  pcre2_match_data_free(m_data);
}

}  // namespace vellumtrim
