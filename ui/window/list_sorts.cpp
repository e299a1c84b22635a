#include "ui/window/list_sorts.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/line_stage.h"
#include "files/rewrite_settings.h"
#include "text/case_fold.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

// The orders as the settings file names them.
constexpr std::pair<TSortOrder, std::string_view> kOrderNames[] = {
    {TSortOrder::Language, "Language"},
    {TSortOrder::Bytes, "Bytes"},
    {TSortOrder::Number, "Number"},
    {TSortOrder::Natural, "Natural"}};

TSortOrder OrderNamed(std::string_view name) {
  for (const auto& [order, named] : kOrderNames) {
    if (named == name) return order;
  }
  return TSortOrder::Language;
}

std::string NameOf(TSortOrder order) {
  for (const auto& [named, name] : kOrderNames) {
    if (named == order) return std::string(name);
  }
  return "Language";
}

TOperationId OperationOf(TSortOrder order) {
  switch (order) {
    case TSortOrder::Bytes:
      return TOperationId::SortLinesByBytes;
    case TSortOrder::Number:
      return TOperationId::SortLinesByNumber;
    case TSortOrder::Natural:
      return TOperationId::SortLinesNaturally;
    case TSortOrder::Language:
      break;
  }
  return TOperationId::SortLines;
}

}  // namespace

void TListSorts::Sort() {
  if (!m_sortRead) {
    const TSortSettings stored = ReadSortSettings();
    m_lastSort = {OrderNamed(stored.order), stored.reverse, stored.ignoreCase};
    m_sortRead = true;
  }
  const std::optional<TSortChoice> choice = m_dialogs.AskSort(m_lastSort);
  if (!choice) return;
  m_lastSort = *choice;
  m_sortUsed = true;
  Run(OperationOf(choice->order), {}, choice->ignoreCase, choice->reverse);
}

void TListSorts::WriteSettings() const {
  if (!m_sortUsed) return;
  WriteSortSettings({NameOf(m_lastSort.order), m_lastSort.reverse, m_lastSort.ignoreCase});
}

void TListSorts::DeleteDuplicates() { Run(TOperationId::DeleteDuplicateLines, {}, false, false); }

void TListSorts::CompareWithList(TOperationId id) {
  const std::optional<std::string> file = m_dialogs.AskOpenFileName(m_lastList);
  if (!file || file->empty()) return;
  // Absolute, so that the copied command reads the same file wherever it is run.
  m_lastList = std::filesystem::absolute(*file).string();
  Run(id, m_lastList, false, false);
}

void TListSorts::Run(TOperationId id, const std::string& file, bool ignoreCase, bool reverse) {
  const TEncoding& encoding = m_linesEncoding();
  // Only an operation that compares letters takes --ignore-case: the command refuses it
  // before the others.
  ignoreCase = ignoreCase && OperationOf(id).mayIgnoreCase;
  TStageOptions options = StageOptionsOf(encoding, ignoreCase);
  options.reverse = reverse;
  options.readList = m_listReader();
  TSessionStep step{id, {file, ""}, &encoding, TSessionBreak::None, ignoreCase, reverse};
  // Made in the work: the other list's file is read there, and its error comes before any
  // line changes.
  m_work.Change(
      [&](TLineList& lines) { ApplyStage(lines, MakeStage(id, {step.texts[0]}, options)); }, step);
}

}  // namespace vellumtrim
