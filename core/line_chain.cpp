#include "core/line_chain.h"

#include <utility>

namespace vellumtrim {
namespace {

// The line the pieces make, joined in `room` when there are several.
std::string_view Joined(const TLinePieces& pieces, std::string& room) {
  if (pieces.count == 0) return {};
  if (pieces.count == 1) return pieces.part[0];
  room.clear();
  for (int i = 0; i < pieces.count; ++i) room.append(pieces.part[i]);
  return room;
}

}  // namespace

void TLineChain::Add(TLineStage stage) {
  if (stage.kind == TKind::Nothing) return;
  TStage& added = m_stages.emplace_back();
  m_live = m_stages.size();
  if (stage.kind == TKind::EveryNth) {
    added.walk = std::make_unique<TEveryNthLineWalk>(stage.stepText, stage.startText);
  }
  added.rule = std::move(stage);
}

const TLineStage* TLineChain::LeadingFilter() const noexcept {
  if (m_stages.empty() || m_stages[0].rule.kind != TKind::Keep) return nullptr;
  const TLineStage& rule = m_stages[0].rule;
  return rule.matcher != nullptr && rule.matcher->SearchesBlocks() != TLineMatcher::TBlocks::None
             ? &rule
             : nullptr;
}

void TLineChain::Run(std::size_t from, std::string_view line) {
  for (std::size_t k = from; k < m_live; ++k) {
    TStage& stage = m_stages[k];
    switch (stage.rule.kind) {
      case TKind::Nothing:
        break;
      case TKind::Keep:
        if (!(stage.rule.matcher != nullptr
                  ? stage.rule.matcher->Matches(line) != stage.rule.inverted
                  : stage.rule.keeps(line))) {
          return;
        }
        break;
      case TKind::Rewrite: {
        TLinePieces pieces;
        try {
          pieces = stage.rule.rewrite(line);
        } catch (...) {
          Fail(k);
          return;
        }
        if (k + 1 == m_stages.size()) {
          m_sink.Take(pieces);  // the last stage: no need to join what the sink copies anyway
          return;
        }
        line = Joined(pieces, stage.joined);
        break;
      }
      case TKind::EveryNth:
        if (!PassEveryNth(k, line)) return;
        break;
    }
  }
  if (m_live < m_stages.size()) return;
  TLinePieces whole;
  whole.part[0] = line;
  whole.count = 1;
  m_sink.Take(whole);
}

// Whether the line goes on past stage k, which may first hand on the line it held.
bool TLineChain::PassEveryNth(std::size_t k, std::string_view line) {
  TStage& stage = m_stages[k];
  const int64_t index = stage.seen++;
  if (stage.started) return stage.walk->Keeps(index);
  if (index == 0) {
    // One line alone is never deleted, but with a second one it may be.
    stage.held.assign(line);
    return false;
  }
  try {
    stage.started = stage.walk->Start(index + 1);
  } catch (...) {
    Fail(k);
    return false;
  }
  if (stage.started && m_error) RethrowUnlessAnEarlierStageMayFail();
  if (index == 1) {
    const std::string held = std::move(stage.held);
    if (!stage.started || stage.walk->Keeps(0)) Run(k + 1, held);
  }
  return !stage.started || stage.walk->Keeps(index);
}

void TLineChain::Fail(std::size_t k) {
  m_error = std::current_exception();
  m_live = k;
  RethrowUnlessAnEarlierStageMayFail();
}

bool TLineChain::AnyEveryNthMayFail() const noexcept {
  for (std::size_t j = 0; j < m_live; ++j) {
    const TStage& stage = m_stages[j];
    if (stage.rule.kind == TKind::EveryNth && stage.walk->MayFail()) return true;
  }
  return false;
}

void TLineChain::RethrowUnlessAnEarlierStageMayFail() {
  // Only "delete every N-th" can fail on a later line: a rewriting stage fails on its first
  // line, and every stage before the failed one has had a line.
  if (!AnyEveryNthMayFail()) std::rethrow_exception(m_error);
}

void TLineChain::SetMostLines(int64_t lines) noexcept {
  // A stage gets no more lines than the chain.
  for (TStage& stage : m_stages) {
    if (stage.walk) stage.walk->SetMostLines(lines);
  }
}

bool TLineChain::MayStillFail() const noexcept { return m_error || AnyEveryNthMayFail(); }

void TLineChain::Finish() {
  for (std::size_t k = 0; k < m_live; ++k) {
    TStage& stage = m_stages[k];
    if (stage.rule.kind == TKind::EveryNth && stage.seen == 1) {
      // A lone line stays.
      const std::string held = std::move(stage.held);
      Run(k + 1, held);
    }
  }
  if (m_error) std::rethrow_exception(m_error);
}

}  // namespace vellumtrim
