#pragma once

#include <functional>

#include "text/encodings.h"
#include "ui/dialogs/dialogs.h"

namespace vellumtrim {

class TListWork;
class TMatchCounter;

// "Заменить…" and its work: puts a text in the place of every occurrence of another, or of
// every match of a regular expression ($1, ${name} and $0 for its groups), in any case if
// asked, over the whole list as the panel's actions run (off the window's thread, one undo
// step, the selection kept on its row). The dialog starts on the last choice, which the
// settings file keeps, and tells as the user types how many lines the choice would change.
class TLineReplace final {
 public:
  // linesEncoding tells the encoding the lines are read in when the replacement runs.
  TLineReplace(TDialogs& dialogs, TListWork& work, std::function<const TEncoding&()> linesEncoding)
      : m_dialogs(dialogs), m_work(work), m_linesEncoding(std::move(linesEncoding)) {}

  // Asks, then replaces. A text that the lines' encoding cannot hold, a pattern that does not
  // compile or a replacement that names a group the pattern lacks is an error before any line
  // changes; Cancel and an empty text change nothing.
  void Run();

  // The close step: the last choice, when the dialog was used.
  void WriteSettings() const;

 private:
  // What the dialog tells of `choice` as the user types: how many lines the replacement would
  // change, counted by `counter`, or why it cannot run.
  void Preview(TMatchCounter& counter, const TReplaceChoice& choice, const TShowFigure& show);

  TDialogs& m_dialogs;
  TListWork& m_work;
  std::function<const TEncoding&()> m_linesEncoding;
  bool m_read = false;
  bool m_used = false;
  TReplaceChoice m_last;
};

}  // namespace vellumtrim
