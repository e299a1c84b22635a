#pragma once

#include <QString>
#include <optional>
#include <string>

class QProcess;

namespace vellumtrim {

// How the input dialog counts the characters of its limit: as its edit box counts them, which
// for Windows-1251 text (every character of which is one unit) is one a character, or as the
// characters (code points) of the UTF-8 text that its answer becomes.
enum class TInputCount { EditUnits, CodePoints };

// What the line filter dialog asks for: a text, whether the lines that hold it stay or go,
// whether letter case counts, and whether the text is a regular expression.
struct TLineFilterChoice {
  QString text;
  bool deletes = false;
  bool ignoreCase = false;
  bool regex = false;
  bool operator==(const TLineFilterChoice&) const = default;
};

// Every dialog and message box the program shows goes through this interface, so that the
// window can be driven without a screen (tests answer it with a scripted fake). All of them
// are modal. File names are bytes as the file system takes them; texts are shown as given.
class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // The file-open dialog, starting on `start` (folder and name; empty: the current folder).
  // The chosen name, also one that does not exist, or nothing when cancelled.
  virtual std::optional<std::string> AskOpenFileName(const std::string& start) = 0;
  // The file-save dialog, the same; an existing file is taken without an overwrite question.
  virtual std::optional<std::string> AskSaveFileName(const std::string& start) = 0;

  // The question captioned "Confirm" with "&Yes" (default) and "&No" (Escape, close box).
  virtual bool Confirm(const QString& text) = 0;
  // The plain message box: captioned with the application's title, no icon, "OK". A line
  // feed followed by a carriage return in the text is one line break.
  virtual void ShowMessage(const QString& text) = 0;
  // The error box: captioned with the application's title, stop sign, "OK".
  virtual void ShowError(const QString& text) = 0;

  // The one-line input dialog: caption, prompt above an edit box that starts empty and takes
  // at most 255 characters, counted as `count` says, "OK" and "Cancel". The text on "OK",
  // empty on "Cancel".
  virtual QString InputLine(const QString& caption, const QString& prompt, TInputCount count) = 0;

  // Waits, modally, until the started process has ended, offering the user a "Cancel"
  // button. True once the process has ended (at once if it is not running); false when the
  // user cancelled, with the process left running for the caller to end.
  virtual bool WaitForProcess(QProcess& process, const QString& text) = 0;

  // The line filter dialog "Фильтр строк", filled in with `start`: the choice on "OK",
  // nothing on "Cancel".
  virtual std::optional<TLineFilterChoice> AskLineFilter(const TLineFilterChoice& start) = 0;
};

}  // namespace vellumtrim
