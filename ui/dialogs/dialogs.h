#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// What "Заменить…" asks for: the text (or pattern) to find, what goes in its place, whether
// letter case counts, and whether the text is a regular expression.
struct TReplaceChoice {
  QString text;
  QString with;
  bool ignoreCase = false;
  bool regex = false;
  bool operator==(const TReplaceChoice&) const = default;
};

// What "Извлечь совпадения…" asks for: the regular expression whose matches become the lines,
// and whether letter case counts.
struct TExtractChoice {
  QString pattern;
  bool ignoreCase = false;
  bool operator==(const TExtractChoice&) const = default;
};

// What "Сортировать…" asks for: the order of the lines (the language's alphabet, the bytes, the
// number at the line's start, or the alphabet with a run of digits counted as its number),
// whether they go the other way round, and whether letter case counts.
enum class TSortOrder { Language, Bytes, Number, Natural };
struct TSortChoice {
  TSortOrder order = TSortOrder::Language;
  bool reverse = false;
  bool ignoreCase = false;
  bool operator==(const TSortChoice&) const = default;
};

// The ready pattern of "Извлечь совпадения…": an e-mail address as address lists hold them
// (name, "@", a domain with at least one dot and a top level of letters).
inline constexpr std::string_view kEmailPattern =
    "[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}";

// Tells a dialog, while it is open, what the choice in its fields would do (how many lines it
// keeps, deletes or changes, or why it cannot): asked at each change of the fields, it answers
// through `show`, at once or later, on the window's thread, until it is asked again or the
// dialog closes; `final` marks the last answer for that choice.
using TShowFigure = std::function<void(const QString& text, bool final)>;
template <typename TChoice>
using TChoicePreview = std::function<void(const TChoice& choice, TShowFigure show)>;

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

  // The line filter dialog "Фильтр строк", filled in with `start`, telling under its fields
  // what `preview` says of the choice: the choice on "OK", nothing on "Cancel".
  virtual std::optional<TLineFilterChoice> AskLineFilter(
      const TLineFilterChoice& start, const TChoicePreview<TLineFilterChoice>& preview) = 0;
  // "Заменить…", the same way.
  virtual std::optional<TReplaceChoice> AskReplace(
      const TReplaceChoice& start, const TChoicePreview<TReplaceChoice>& preview) = 0;
  // "Извлечь совпадения…", filled in with `start`, with a ready pattern for e-mail addresses
  // to pick, telling through `preview` what the choice would do as the user types: the choice
  // on "OK", nothing on "Cancel".
  virtual std::optional<TExtractChoice> AskExtract(
      const TExtractChoice& start, const TChoicePreview<TExtractChoice>& preview) = 0;
  // "Сортировать…", filled in with `start`: the choice on "OK", nothing on "Cancel".
  virtual std::optional<TSortChoice> AskSort(const TSortChoice& start) = 0;
};

}  // namespace vellumtrim
