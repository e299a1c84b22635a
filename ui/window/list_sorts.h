#pragma once

#include <functional>
#include <string>

#include "core/operation_catalogue.h"
#include "text/encodings.h"
#include "ui/dialogs/dialogs.h"

namespace vellumtrim {

class TListWork;

// The list menu's "Сортировка и списки": the sort dialog, the deletion of repeated lines, and
// the lines compared with another list's file. Each runs over the whole list in the lines'
// encoding as the panel's actions run (off the window's thread, one undo step, the selection
// kept on its line) and joins the session for the copied command.
class TListSorts final {
 public:
  // linesEncoding tells the encoding the lines are read in when an operation runs;
  // listReader reads another list's file by the rules the lines' own file was read by.
  TListSorts(TDialogs& dialogs, TListWork& work, std::function<const TEncoding&()> linesEncoding,
             std::function<TListReader()> listReader)
      : m_dialogs(dialogs),
        m_work(work),
        m_linesEncoding(std::move(linesEncoding)),
        m_listReader(std::move(listReader)) {}

  // "Сортировать…": asks for the order, then sorts; Cancel changes nothing. The dialog starts
  // on the last choice, which the settings file keeps.
  void Sort();
  // "Удалить повторяющиеся строки": the first of equal lines stays, in its place.
  void DeleteDuplicates();
  // "Вычесть список…" (SubtractList) and "Оставить общие…" (IntersectList): asks for the
  // other list's file with the open dialog; a file that cannot be read is an error before any
  // line changes, and Cancel changes nothing.
  void CompareWithList(TOperationId id);

  // The close step: the sort dialog's last choice, when it was used.
  void WriteSettings() const;

 private:
  // Runs the operation as a step of the session; `file` is read in the work, off the
  // window's thread.
  void Run(TOperationId id, const std::string& file, bool ignoreCase, bool reverse);

  TDialogs& m_dialogs;
  TListWork& m_work;
  std::function<const TEncoding&()> m_linesEncoding;
  std::function<TListReader()> m_listReader;
  bool m_sortRead = false;
  bool m_sortUsed = false;
  TSortChoice m_lastSort;
  std::string m_lastList;  // where the open dialog starts
};

}  // namespace vellumtrim
