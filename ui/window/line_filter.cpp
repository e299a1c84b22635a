#include "ui/window/line_filter.h"

#include <optional>
#include <string>

#include "core/line_stage.h"
#include "core/operation_catalogue.h"
#include "files/line_filter_settings.h"
#include "text/case_fold.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

TOperationId OperationOf(const TLineFilterChoice& choice) {
  if (choice.regex) {
    return choice.deletes ? TOperationId::DeleteLinesMatching : TOperationId::KeepLinesMatching;
  }
  return choice.deletes ? TOperationId::DeleteLinesContaining : TOperationId::KeepLinesContaining;
}

}  // namespace

void TLineFilter::Run() {
  if (!m_read) {
    const TLineFilterSettings stored = ReadLineFilterSettings();
    m_last = {QString::fromStdString(stored.text), stored.deletes, stored.ignoreCase, stored.regex};
    m_read = true;
  }
  const std::optional<TLineFilterChoice> choice = m_dialogs.AskLineFilter(m_last);
  if (!choice) return;
  // Remembered also when it fails, so that the dialog comes back with it to be mended.
  m_last = *choice;
  m_used = true;
  const TEncoding& encoding = m_linesEncoding();
  const std::string text = TypedBytes(encoding, choice->text);
  const TStageOptions options{CharacterUnitOf(encoding), choice->ignoreCase, FoldOf(encoding)};
  // Made here, on the window's thread: a pattern that does not compile fails before the work.
  const TLineStage stage = MakeStage(OperationOf(*choice), {text}, options);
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
