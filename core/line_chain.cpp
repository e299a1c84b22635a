#include "core/line_chain.h"

#include <utility>
#include <variant>

namespace vellumtrim {
namespace {

// Room that a long line took is given back once a short one follows.
constexpr std::size_t kKeptRoomBytes = std::size_t{4} << 20;

// The line the pieces make, joined in `room` when there are several: made once as long as
// the line, never grown by doubling, which would hold it twice while it is copied.
std::string_view Joined(const TLinePieces& pieces, std::string& room) {
  if (pieces.count == 0) return {};
  if (pieces.count == 1) return pieces.part[0];
  std::size_t length = 0;
  for (int i = 0; i < pieces.count; ++i) length += pieces.part[i].size();
  if (room.capacity() > kKeptRoomBytes && length <= kKeptRoomBytes) room = std::string();
  room.clear();
  room.reserve(length);
  for (int i = 0; i < pieces.count; ++i) room.append(pieces.part[i]);
  return room;
}

}  // namespace

void TLineChain::Add(TLineStage stage) {
  if (ChangesNothing(stage)) return;
  TStage& added = m_stages.emplace_back();
  m_live = m_stages.size();
  if (const auto* everyNth = std::get_if<TEveryNthStage>(&stage)) {
    added.walk = std::make_unique<TEveryNthLineWalk>(everyNth->stepText, everyNth->startText);
  }
  added.rule = std::move(stage);
}

TLineChain::TLeadingFilter TLineChain::LeadingFilter() const noexcept {
  if (m_stages.empty()) return {};
  const auto searchesBlocks = [](const std::shared_ptr<const TLineMatcher>& matcher) {
    return matcher != nullptr && matcher->SearchesBlocks() != TLineMatcher::TBlocks::None;
  };
  if (const auto* keep = std::get_if<TKeepStage>(&m_stages[0].rule)) {
    if (searchesBlocks(keep->matcher)) return {keep->matcher.get(), keep->inverted};
  } else if (const auto* split = std::get_if<TSplitStage>(&m_stages[0].rule)) {
    if (searchesBlocks(split->matcher)) return {split->matcher.get(), false};
  }
  return {};
}

void TLineChain::Run(std::size_t from, std::string_view line) {
  for (std::size_t k = from; k < m_live; ++k) {
    if (RunStage(k, line) == TPast::Stops) return;
  }
  if (m_live < m_stages.size()) return;
  TLinePieces whole;
  whole.part[0] = line;
  whole.count = 1;
  m_sink.Take(whole);
}

// Stage k takes the line; one that goes on may have become another.
TLineChain::TPast TLineChain::RunStage(std::size_t k, std::string_view& line) {
  TStage& stage = m_stages[k];
  return std::visit(
      TOverloads{
          [](const TNoStage&) { return TPast::Goes; },
          [&line](const TKeepStage& keep) {
            const bool kept = keep.matcher != nullptr ? keep.matcher->Matches(line) != keep.inverted
                                                      : keep.keeps(line);
            return kept ? TPast::Goes : TPast::Stops;
          },
          [&](const TRewriteStage& rewrite) {
            TLinePieces pieces;
            try {
              pieces = rewrite.rewrite(line);
            } catch (...) {
              Fail(k);
              return TPast::Stops;
            }
            if (k + 1 == m_stages.size()) {
              m_sink.Take(pieces);  // the last stage: no need to join what the sink copies anyway
              return TPast::Stops;
            }
            line = Joined(pieces, stage.joined);
            return TPast::Goes;
          },
          [&](const TSplitStage& split) {
            std::span<const std::string_view> parts;
            try {
              parts = split.split(line);
            } catch (...) {
              Fail(k);
              return TPast::Stops;
            }
            for (const std::string_view part : parts) Run(k + 1, part);
            return TPast::Stops;
          },
          [&](const TEveryNthStage&) { return PassEveryNth(k, line) ? TPast::Goes : TPast::Stops; },
          [&](const TWholeListStage& whole) {
            if (!stage.whole) stage.whole = std::make_unique<THeldLines>(*whole.rule, m_heldMemory);
            stage.whole->Take(line);
            return TPast::Stops;
          },
      },
      stage.rule);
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
    if (stage.walk && stage.walk->MayFail()) return true;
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

// The lines stage k held, in the order its rule gives, to the stages after it.
void TLineChain::HandOnWholeList(std::size_t k) {
  const std::unique_ptr<THeldLines> held = std::move(m_stages[k].whole);
  if (!held) return;  // no line came
  held->HandOn([this, k](std::string_view line) { Run(k + 1, line); });
}

void TLineChain::Finish() {
  for (std::size_t k = 0; k < m_live; ++k) {
    TStage& stage = m_stages[k];
    if (stage.walk && stage.seen == 1) {
      // A lone line stays.
      const std::string held = std::move(stage.held);
      Run(k + 1, held);
    } else if (std::holds_alternative<TWholeListStage>(stage.rule)) {
      HandOnWholeList(k);
    }
  }
  if (m_error) std::rethrow_exception(m_error);
}

}  // namespace vellumtrim
