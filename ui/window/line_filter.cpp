#include "ui/window/line_filter.h"

#include <optional>
#include <string>

#include "core/line_stage.h"
#include "core/operation_catalogue.h"
#include "files/line_filter_settings.h"
#include "text/case_fold.h"
#include "text/error_text.h"
#include "text/messages.h"
#include "ui/work/list_work.h"
#include "ui/work/match_counter.h"

namespace vellumtrim {
namespace {

TOperationId OperationOf(const TLineFilterChoice& choice) {
  if (choice.regex) {
    return choice.deletes ? TOperationId::DeleteLinesMatching : TOperationId::KeepLinesMatching;
  }
  return choice.deletes ? TOperationId::DeleteLinesContaining : TOperationId::KeepLinesContaining;
}

// The stage of the choice, made in the lines' encoding; `text` keeps the bytes it reads.
TLineStage StageOf(const TLineFilterChoice& choice, const TEncoding& encoding, std::string& text) {
  text = TypedBytes(encoding, choice.text);
  const TStageOptions options{CharacterUnitOf(encoding), choice.ignoreCase, FoldOf(encoding)};
  return MakeStage(OperationOf(choice), {text}, options);
}

}  // namespace

void TLineFilter::Preview(TMatchCounter& counter, const TLineFilterChoice& choice,
                          const TShowFigure& show) {
  const QString head = choice.deletes ? messages::FilterDeletesHead() : messages::FilterKeepsHead();
  TMatchCounter::TShow told = [show, head](const TMatchCounter::TFigure& figure) {
    show(FigureText(head, figure), figure.done);
  };
  try {
    std::string text;
    const TLineStage stage = StageOf(choice, m_linesEncoding(), text);
    if (const auto* keep = std::get_if<TKeepStage>(&stage); keep != nullptr && keep->matcher) {
      counter.Start(keep->matcher, std::move(told));
      return;
    }
    // An empty text filters nothing: no figure.
    counter.ShowWithoutCount({}, [show](const TMatchCounter::TFigure&) { show({}, true); });
  } catch (...) {
    // What the error box would say once the filter ran: a pattern's error, with its place.
    TMatchCounter::TFigure failed{.done = true, .error = ErrorBoxMessage(std::current_exception())};
    counter.ShowWithoutCount(failed, told);
  }
}

void TLineFilter::Run() {
  if (!m_read) {
    const TLineFilterSettings stored = ReadLineFilterSettings();
    m_last = {QString::fromStdString(stored.text), stored.deletes, stored.ignoreCase, stored.regex};
    m_read = true;
  }
  std::optional<TLineFilterChoice> choice;
  {
    // Its counts read the lines: it stops them before the filter changes any.
    TMatchCounter counter(m_work.Shown());
    choice = m_dialogs.AskLineFilter(
        m_last, [this, &counter](const TLineFilterChoice& asked, const TShowFigure& show) {
          Preview(counter, asked, show);
        });
  }
  if (!choice) return;
  // Remembered also when it fails, so that the dialog comes back with it to be mended.
  m_last = *choice;
  m_used = true;
  const TEncoding& encoding = m_linesEncoding();
  std::string text;
  // Made here, on the window's thread: a pattern that does not compile fails before the work.
  const TLineStage stage = StageOf(*choice, encoding, text);
  if (ChangesNothing(stage)) return;
  m_work.Change(
      [&stage](TLineList& lines) { ApplyStage(lines, stage); },
      TSessionStep{
          OperationOf(*choice), {text, ""}, &encoding, TSessionBreak::None, choice->ignoreCase});
}

void TLineFilter::WriteSettings() const {
  if (!m_used) return;
  WriteLineFilterSettings(
      {m_last.text.toStdString(), m_last.deletes, m_last.ignoreCase, m_last.regex});
}

}  // namespace vellumtrim
