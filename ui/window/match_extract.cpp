#include "ui/window/match_extract.h"

#include <optional>
#include <string>

#include "core/line_stage.h"
#include "core/operation_catalogue.h"
#include "files/rewrite_settings.h"
#include "text/case_fold.h"
#include "ui/work/list_work.h"

namespace vellumtrim {

void TMatchExtract::Run() {
  if (!m_read) {
    const TExtractSettings stored = ReadExtractSettings();
    m_last = {QString::fromStdString(stored.pattern), stored.ignoreCase};
    m_read = true;
  }
  const std::optional<TExtractChoice> choice = m_dialogs.AskExtract(m_last);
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
