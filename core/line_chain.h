#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/held_lines.h"
#include "core/line_list.h"
#include "core/line_selections.h"
#include "core/line_stage.h"

namespace vellumtrim {

// Receives the lines that come out of a chain, in order.
class TLineSink {
 public:
  virtual ~TLineSink() = default;
  // One line, as pieces to be joined; the pieces are valid only during the call.
  virtual void Take(const TLinePieces& line) = 0;
  // Several lines at once, each followed by CR LF, as a save writes them.
  virtual void TakeCrLfLines(std::string_view lines) = 0;
};

// A run of operations over lines that stream by, one line at a time, giving the same lines
// and the same error as the list operations run one after the other on the whole list. Each
// stage is the operation's own (line_stage.h, made by its catalogue row) and keeps its own count of
// the lines it has seen, for "delete every N-th". Memory does not grow with the number of lines,
// but for a stage that needs the whole list (TWholeListStage): a line is copied only where a
// stage must wait to decide on it, and such a stage holds every line that reaches it until
// the text ends, then hands them on in its order.
//
// Errors: a stage fails on the line where its list operation would fail. As the list runs
// each operation to its end before the next, an earlier stage that may still fail on lines
// yet to come is given them first; the lines then go no further. The error that the list
// would raise is thrown from Push once no earlier stage can fail any more, else from Finish.
class TLineChain final {
 public:
  explicit TLineChain(TLineSink& sink) : m_sink(sink) {}
  TLineChain(const TLineChain&) = delete;
  TLineChain& operator=(const TLineChain&) = delete;

  // The stages in the order the operations run. Texts are held as views and must outlive
  // the chain. A stage that changes nothing whatever the lines adds nothing.
  void Add(TLineStage stage);

  // The next line of the text; it holds no 0 byte, CR or LF.
  void Push(std::string_view line) { Run(0, line); }

  // The lines the first stage lets on, when a matcher that searches blocks of lines finds them
  // (or, inverted, does not): those a filter keeps, or those a split gives any line for. A
  // caller that finds them by itself, faster than line by line (matching_lines.h), hands those
  // on with PushPastLeading (into the split itself, past a filter) and skips the others.
  struct TLeadingFilter {
    const TLineMatcher* matcher = nullptr;  // null: the first stage is no such filter
    bool inverted = false;
  };
  TLeadingFilter LeadingFilter() const noexcept;
  void PushPastLeading(std::string_view line) { Run(LeadingSplits() ? 0 : 1, line); }
  // Whether the leading filter is the only stage: the lines it keeps come out as they are, and
  // whole runs of them that end in CR LF may go on with PushCrLfLines.
  bool PassesLinesUnchangedPastLeading() const noexcept {
    return m_stages.size() == 1 && !LeadingSplits();
  }

  // The bytes of memory each stage that needs the whole list may hold its lines in, beyond
  // which it holds them in temporary files (held_lines.h); 0, the start, for no bound. Set
  // before the first line.
  void SetHeldMemory(std::size_t bytes) noexcept { m_heldMemory = bytes; }

  // Whether the chain has no stages, so that every line comes out as it went in: a caller
  // may then hand on whole runs of lines that already end in CR LF with PushCrLfLines.
  bool PassesLinesUnchanged() const noexcept { return m_stages.empty(); }
  void PushCrLfLines(std::string_view lines) { m_sink.TakeCrLfLines(lines); }

  // The text has ended: lines still held are decided and handed on, and a recorded error
  // is thrown.
  void Finish();

  // No more than `lines` lines will be pushed (the input's size in bytes, say): a stage that
  // could only fail past them will not, and MayStillFail says so.
  void SetMostLines(int64_t lines) noexcept;

  // Whether a line yet to come could still make a stage fail, or an error waits for Finish.
  // Asked once lines have come out of the chain: every stage has then had one, and only
  // "delete every N-th" can fail on a later line than its first.
  bool MayStillFail() const noexcept;

 private:
  struct TStage {
    TLineStage rule;
    std::unique_ptr<TEveryNthLineWalk> walk;
    int64_t seen = 0;
    bool started = false;
    std::string held;    // the first line, until a second shows whether a pass runs
    std::string joined;  // the stage's last rewritten line, when made of several pieces
    std::unique_ptr<THeldLines> whole;  // for a whole-list stage, from its first line
  };
  // Whether a line goes on past a stage.
  enum class TPast { Goes, Stops };

  bool LeadingSplits() const noexcept {
    return !m_stages.empty() && std::holds_alternative<TSplitStage>(m_stages[0].rule);
  }
  void Run(std::size_t from, std::string_view line);
  TPast RunStage(std::size_t k, std::string_view& line);
  bool PassEveryNth(std::size_t k, std::string_view line);
  void HandOnWholeList(std::size_t k);
  void Fail(std::size_t k);
  bool AnyEveryNthMayFail() const noexcept;
  void RethrowUnlessAnEarlierStageMayFail();

  TLineSink& m_sink;
  std::vector<TStage> m_stages;
  std::size_t m_live = 0;  // stages that still get lines: those before a failed one
  std::exception_ptr m_error;
  std::size_t m_heldMemory = 0;
};

}  // namespace vellumtrim
