#pragma once

#include <functional>

#include "text/encodings.h"
#include "ui/dialogs/dialogs.h"

namespace vellumtrim {

class TListWork;
class TMatchCounter;

// The line filter dialog "Фильтр строк" and its work: keeps or deletes the lines that hold a
// text or match a regular expression, in any case if asked, over the whole list as the
// panel's actions run (off the window's thread, one undo step, the selection kept with its
// line). The dialog starts on the last choice, which the settings file keeps, and tells as the
// user types how many lines the choice would keep or delete.
class TLineFilter final {
 public:
  // linesEncoding tells the encoding the lines are read in when the filter runs.
  TLineFilter(TDialogs& dialogs, TListWork& work, std::function<const TEncoding&()> linesEncoding)
      : m_dialogs(dialogs), m_work(work), m_linesEncoding(std::move(linesEncoding)) {}

  // Asks, then filters. A text that the lines' encoding cannot hold, or a pattern that does
  // not compile, is an error before any line changes; Cancel and an empty text change nothing.
  void Run();

  // The close step: the last choice, when the dialog was used.
  void WriteSettings() const;

 private:
  // What the dialog tells of `choice` as the user types: how many lines it would keep or
  // delete, counted by `counter`, or why it cannot run.
  void Preview(TMatchCounter& counter, const TLineFilterChoice& choice, const TShowFigure& show);

  TDialogs& m_dialogs;
  TListWork& m_work;
  std::function<const TEncoding&()> m_linesEncoding;
  bool m_read = false;
  bool m_used = false;
  TLineFilterChoice m_last;
};

}  // namespace vellumtrim
