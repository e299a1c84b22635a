#pragma once

// For core's own files only: PCRE2's header comes with it.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <string_view>

#include "core/pattern_matcher.h"

namespace vellumtrim {

// A regular expression compiled as every operation compiles one (PatternMatcher tells how),
// with its JIT where the processor has one. Throws EPatternError, naming the character where
// the pattern goes wrong and PCRE2's reason. The code may be matched by several threads at
// once, each with match data of its own.
class TCompiledPattern final {
 public:
  TCompiledPattern(std::string_view pattern, const TPatternOptions& options);
  TCompiledPattern(const TCompiledPattern&) = delete;
  TCompiledPattern& operator=(const TCompiledPattern&) = delete;
  ~TCompiledPattern() { Release(); }

  const pcre2_code* Code() const noexcept { return m_code; }

 private:
  // Case as the encoding has it, instead of the C locale's ASCII only.
  void UseFold(const TByteFold& fold);
  void Release() noexcept;

  pcre2_compile_context* m_compile = nullptr;
  uint8_t* m_tables = nullptr;
  pcre2_code* m_code = nullptr;
};

// PCRE2's text for an error code.
std::string PatternReason(int code);

// The most stack a search may take in the JIT's own stack.
inline constexpr std::size_t kJitStackBytes = 4 * 1024 * 1024;

// What one search needs of its own: match data for the pattern and a JIT stack.
class TPatternSearch final {
 public:
  explicit TPatternSearch(const pcre2_code* code);
  TPatternSearch(const TPatternSearch&) = delete;
  TPatternSearch& operator=(const TPatternSearch&) = delete;
  ~TPatternSearch();

  pcre2_match_data* Data() const noexcept { return m_data; }
  pcre2_match_context* Context() const noexcept { return m_match; }

 private:
  pcre2_match_data* m_data = nullptr;
  pcre2_match_context* m_match = nullptr;
  pcre2_jit_stack* m_stack = nullptr;
};

}  // namespace vellumtrim
