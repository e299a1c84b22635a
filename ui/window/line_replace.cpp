#include "ui/window/line_replace.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/change_count.h"
#include "core/line_stage.h"
#include "core/operation_catalogue.h"
#include "files/rewrite_settings.h"
#include "text/case_fold.h"
#include "text/error_text.h"
#include "text/messages.h"
#include "ui/work/list_work.h"
#include "ui/work/match_counter.h"

namespace vellumtrim {
namespace {

TOperationId OperationOf(const TReplaceChoice& choice) {
  return choice.regex ? TOperationId::ReplaceMatching : TOperationId::ReplaceText;
}

// The texts of a choice as the lines' encoding holds them.
struct TReplaceBytes {
  std::string text;
  std::string with;
};

TReplaceBytes BytesOf(const TReplaceChoice& choice, const TEncoding& encoding) {
  return {TypedBytes(encoding, choice.text), TypedBytes(encoding, choice.with)};
}

}  // namespace

void TLineReplace::Preview(TMatchCounter& counter, const TReplaceChoice& choice,
                           const TShowFigure& show) {
  const TMatchCounter::TShow told = [show](const TMatchCounter::TFigure& figure) {
    show(FigureText(messages::ReplaceChangesHead(), figure), figure.done);
  };
  try {
    const TEncoding& encoding = m_linesEncoding();
    // Held by the rule the count asks, which reads its texts where they are.
    const auto bytes = std::make_shared<const TReplaceBytes>(BytesOf(choice, encoding));
    const TStageOptions options = StageOptionsOf(encoding, choice.ignoreCase);
    // Made first for what it refuses: a pattern that does not compile, a group WITH names
    // that the pattern lacks.
    const TLineStage stage = MakeStage(OperationOf(choice), {bytes->text, bytes->with}, options);
    if (ChangesNothing(stage)) {
      counter.ShowWithoutCount({}, [show](const TMatchCounter::TFigure&) { show({}, true); });
      return;
    }
    const std::size_t total = static_cast<std::size_t>(m_work.Shown().LineCount());
    if (!choice.regex && !choice.ignoreCase && bytes->text == bytes->with) {
      counter.ShowWithoutCount({.searched = total, .total = total, .done = true, .error = {}},
                               told);
      return;
    }
    TChangeCount count = ChangeCountOf(OperationOf(choice), {bytes->text, bytes->with}, options);
    if (count.matcher) {
      if (count.weight) {
        count.weight = [bytes, weight = std::move(count.weight)](std::string_view line) {
          return weight(line);
        };
      }
      counter.Start(std::move(count.matcher), told, std::move(count.weight));
      return;
    }
    counter.ShowWithoutCount({}, [show](const TMatchCounter::TFigure&) { show({}, true); });
  } catch (...) {
    counter.ShowWithoutCount({.done = true, .error = ErrorBoxMessage(std::current_exception())},
                             told);
  }
}

void TLineReplace::Run() {
  if (!m_read) {
    const TReplaceSettings stored = ReadReplaceSettings();
    m_last = {QString::fromStdString(stored.text), QString::fromStdString(stored.with),
              stored.ignoreCase, stored.regex};
    m_read = true;
  }
  std::optional<TReplaceChoice> choice;
  {
    // Its counts read the lines: it stops them before the replacement changes any.
    TMatchCounter counter(m_work.Shown());
    choice = m_dialogs.AskReplace(
        m_last, [this, &counter](const TReplaceChoice& asked, const TShowFigure& show) {
          Preview(counter, asked, show);
        });
  }
  if (!choice) return;
  // Remembered also when it fails, so that the dialog comes back with it to be mended.
  m_last = *choice;
  m_used = true;
  const TEncoding& encoding = m_linesEncoding();
  const TReplaceBytes bytes = BytesOf(*choice, encoding);
  // Made here, on the window's thread: what it refuses fails before the work.
  const TLineStage stage = MakeStage(OperationOf(*choice), {bytes.text, bytes.with},
                                     StageOptionsOf(encoding, choice->ignoreCase));
  if (ChangesNothing(stage)) return;
  m_work.Change([&stage](TLineList& lines) { ApplyStage(lines, stage); },
                TSessionStep{OperationOf(*choice),
                             {bytes.text, bytes.with},
                             &encoding,
                             TSessionBreak::None,
                             choice->ignoreCase});
}

void TLineReplace::WriteSettings() const {
  if (!m_used) return;
  WriteReplaceSettings(
      {m_last.text.toStdString(), m_last.with.toStdString(), m_last.ignoreCase, m_last.regex});
}

}  // namespace vellumtrim
