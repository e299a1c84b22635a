#include "ui/window/match_extract.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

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

void TMatchExtract::Preview(TMatchCounter& counter, const TExtractChoice& choice,
                            const TShowFigure& show) {
  const TMatchCounter::TShow told = [show](const TMatchCounter::TFigure& figure) {
    show(MadeLinesFigureText(messages::ExtractMakesHead(), figure), figure.done);
  };
  try {
    const TEncoding& encoding = m_linesEncoding();
    // Held by the rule the count asks, which reads its pattern where it is.
    const auto pattern = std::make_shared<const std::string>(TypedBytes(encoding, choice.pattern));
    TChangeCount count = ChangeCountOf(TOperationId::ExtractMatching, {*pattern},
                                       StageOptionsOf(encoding, choice.ignoreCase));
    if (!count.matcher) {
      counter.ShowWithoutCount({}, [show](const TMatchCounter::TFigure&) { show({}, true); });
      return;
    }
    counter.Start(std::move(count.matcher), told,
                  [pattern, weight = std::move(count.weight)](std::string_view line) {
                    return weight(line);
                  });
  } catch (...) {
    counter.ShowWithoutCount({.done = true, .error = ErrorBoxMessage(std::current_exception())},
                             told);
  }
}

void TMatchExtract::Run() {
  if (!m_read) {
    const TExtractSettings stored = ReadExtractSettings();
    m_last = {QString::fromStdString(stored.pattern), stored.ignoreCase};
    m_read = true;
  }
  std::optional<TExtractChoice> choice;
  {
    // Its counts read the lines: it stops them before the extraction changes any.
    TMatchCounter counter(m_work.Shown());
    choice = m_dialogs.AskExtract(
        m_last, [this, &counter](const TExtractChoice& asked, const TShowFigure& show) {
          Preview(counter, asked, show);
        });
  }
  if (!choice) return;
  // Remembered also when it fails, so that the dialog comes back with it to be mended.
  m_last = *choice;
  m_used = true;
  if (choice->pattern.isEmpty()) return;
  const TEncoding& encoding = m_linesEncoding();
  const std::string pattern = TypedBytes(encoding, choice->pattern);
  // Made here, on the window's thread: a pattern that does not compile fails before the work.
  const TLineStage stage = MakeStage(TOperationId::ExtractMatching, {pattern},
                                     StageOptionsOf(encoding, choice->ignoreCase));
  if (ChangesNothing(stage)) return;
  m_work.Change([&stage](TLineList& lines) { ApplyStage(lines, stage); },
                TSessionStep{TOperationId::ExtractMatching,
                             {pattern, ""},
                             &encoding,
                             TSessionBreak::None,
                             choice->ignoreCase});
}

void TMatchExtract::WriteSettings() const {
  if (!m_used) return;
  WriteExtractSettings({m_last.pattern.toStdString(), m_last.ignoreCase});
}

}  // namespace vellumtrim
