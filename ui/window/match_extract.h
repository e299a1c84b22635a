#pragma once

#include <functional>

#include "text/encodings.h"
#include "ui/dialogs/dialogs.h"

namespace vellumtrim {

class TListWork;
class TMatchCounter;

// "Извлечь совпадения…" and its work: every match of a regular expression becomes a line of
// its own, in order, and the lines without one go, in any case if asked, over the whole list
// as the panel's actions run (off the window's thread, one undo step, the selection kept on
// the first line its line gave). The dialog offers a ready pattern for e-mail addresses and
// starts on the last choice, which the settings file keeps, and tells as the user types how
// many lines the extraction would make.
class TMatchExtract final {
 public:
  // linesEncoding tells the encoding the lines are read in when the extraction runs.
  TMatchExtract(TDialogs& dialogs, TListWork& work, std::function<const TEncoding&()> linesEncoding)
      : m_dialogs(dialogs), m_work(work), m_linesEncoding(std::move(linesEncoding)) {}

  // Asks, then extracts. A pattern that the lines' encoding cannot hold or that does not
  // compile is an error before any line changes; Cancel and an empty pattern change nothing.
  void Run();

  // The close step: the last choice, when the dialog was used.
  void WriteSettings() const;

 private:
  // What the dialog tells of `choice` as the user types: how many lines the extraction would
  // make, counted by `counter`, or why it cannot run.
  void Preview(TMatchCounter& counter, const TExtractChoice& choice, const TShowFigure& show);

  TDialogs& m_dialogs;
  TListWork& m_work;
  std::function<const TEncoding&()> m_linesEncoding;
  bool m_read = false;
  bool m_used = false;
  TExtractChoice m_last;
};

}  // namespace vellumtrim
