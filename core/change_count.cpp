#include "core/change_count.h"

#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/filter_stages.h"
#include "core/pattern_matcher.h"
#include "core/pattern_rewrites.h"
#include "core/required_literals.h"

namespace vellumtrim {
namespace {

// Whether the pieces joined are the line, byte for byte.
bool SameAs(const TLinePieces& pieces, std::string_view line) noexcept {
  std::size_t at = 0;
  for (int i = 0; i < pieces.count; ++i) {
    const std::string_view part = pieces.part[i];
    if (part.size() > line.size() - at) return false;
    if (!part.empty() && std::memcmp(part.data(), line.data() + at, part.size()) != 0) {
      return false;
    }
    at += part.size();
  }
  return at == line.size();
}

TCaseOptions CaseOf(const TStageOptions& options) {
  return {options.unit, options.ignoreCase, options.byteFold, options.letterCases};
}

// The lines a pattern may match: where every match holds one text, those that hold it, for a
// weight that asks the pattern itself, so that it is asked once a line; else its matches.
std::shared_ptr<const TLineMatcher> MayMatch(std::string_view pattern,
                                             const TStageOptions& options) {
  if (!options.ignoreCase) {
    const std::vector<std::string> texts = RequiredLiterals(pattern, options.unit);
    if (texts.size() == 1) return MarkerMatcher(texts[0]);
  }
  return PatternMatcher(pattern, PatternOptionsOf(CaseOf(options)));
}

}  // namespace

TChangeCount ChangeCountOf(TOperationId id, const TOperationTexts& texts,
                           const TStageOptions& options) {
  TLineStage stage = MakeStage(id, texts, options);
  if (std::holds_alternative<TNoStage>(stage)) return {};
  switch (id) {
    case TOperationId::ReplaceText: {
      TChangeCount count{TextMatcher(texts[0], CaseOf(options)), {}};
      // In any case a text may be put in place of itself ("ШТ" for "шт" where it is "ШТ").
      if (auto* rewrite = std::get_if<TRewriteStage>(&stage); options.ignoreCase && rewrite) {
        count.weight = [rule = std::move(rewrite->rewrite)](std::string_view line) -> std::size_t {
          return SameAs(rule(line), line) ? 0 : 1;
        };
      }
      return count;
    }
    case TOperationId::ReplaceMatching:
      return {MayMatch(texts[0], options),
              ReplaceMatchingChangeWeight(texts[0], texts[1], PatternOptionsOf(CaseOf(options)))};
    case TOperationId::ExtractMatching: {
      auto& split = std::get<TSplitStage>(stage);
      std::shared_ptr<const TLineMatcher> matcher =
          split.matcher ? split.matcher : MayMatch(texts[0], options);
      return {std::move(matcher),
              [rule = std::move(split.split)](std::string_view line) { return rule(line).size(); }};
    }
    default:
      return {};
  }
}

}  // namespace vellumtrim
