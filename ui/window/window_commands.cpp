#include "ui/window/window_commands.h"

#include <algorithm>
#include <stdexcept>

namespace vellumtrim {
namespace {

constexpr std::size_t kKeyColumn = 24;
constexpr std::size_t kLineWidth = 80;

// Characters, not bytes: the help holds Russian words in UTF-8.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

// `text` in lines of at most kLineWidth columns, every line after the first indented to the
// key column; the first goes after `head`.
std::string Wrapped(std::string head, std::string_view text) {
  std::string out = std::move(head);
  const std::size_t lineStart = out.rfind('\n');
  std::size_t column =
      Columns(std::string_view(out).substr(lineStart == std::string::npos ? 0 : lineStart + 1));
  std::size_t at = 0;
  bool lineEmpty = true;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (!lineEmpty && column + 1 + Columns(word) > kLineWidth) {
      out += '\n' + std::string(kKeyColumn, ' ');
      column = kKeyColumn;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += Columns(word);
    lineEmpty = false;
    at = end + 1;
  }
  return out + '\n';
}

}  // namespace

const std::vector<TWindowCommand>& WindowCommands() {
  using enum TWindowCommandId;
  using enum TCommandPlace;
  static const std::vector<TWindowCommand> commands = {
      {kOpen,
       "Open",
       {"Ctrl+O"},
       {},
       kWindow,
       "open, as the \"open\" button",
       "open, as the \\(lqopen\\(rq button"},
      {kSave,
       "Save",
       {"Ctrl+S"},
       {},
       kWindow,
       "save, as the \"save\" button",
       "save, as the \\(lqsave\\(rq button"},
      {kUndo, "Undo", {"Ctrl+Z"}, {}, kWindow, "undo the last change of the list", {}},
      {kRedo, "Redo", {"Ctrl+Shift+Z", "Ctrl+Y"}, {}, kWindow, "redo it", {}},
      {kExit,
       "Exit",
       {"Ctrl+Q"},
       {},
       kWindow,
       "exit, as the \"Выход\" button",
       "exit, as the \\(lqВыход\\(rq button"},
      {kLineFilter,
       "LineFilter",
       {"Ctrl+F"},
       {},
       kWindow,
       "the line filter: keep or delete the lines with a text or a regular expression, in any "
       "case if asked",
       "the line filter \\(lqФильтр строк\\(rq: keep (\\(lqоставить\\(rq) or delete "
       "(\\(lqудалить\\(rq)\n"
       "the lines that contain a text, or that match a regular expression (\\(lqрегулярное\n"
       "выражение\\(rq, as in\n"
       ".BR vellumtrim\\-batch (1)),\n"
       "with or without letter case (\\(lqбез учёта регистра\\(rq); one step to undo, as\n"
       "every action.\n"
       "The dialog opens on the last choice, kept in the settings file's section\n"
       ".BR [LineFilter] ."},
      {kReplace,
       "Replace",
       {"Ctrl+H"},
       {},
       kWindow,
       "replace: put a text in the place of every occurrence of another, or of every match of a "
       "regular expression ($1, ${name} and $0 for its groups), in any case if asked",
       "\\(lqЗаменить\\(rq: put a text (\\(lqЗаменить на\\(rq) in the place of every\n"
       "occurrence of another (\\(lqНайти\\(rq), or of every match of a regular expression\n"
       "(\\(lqрегулярное выражение\\(rq; \\fB$1\\fP, \\fB${name}\\fP and \\fB$0\\fP stand for its\n"
       "groups), with or without letter case (\\(lqбез учёта регистра\\(rq), as\n"
       ".B \\-\\-replace\n"
       "and\n"
       ".B \\-\\-replace\\-matching\n"
       "of\n"
       ".BR vellumtrim\\-batch (1)\n"
       "do; one step to undo.\n"
       "As the line filter's, the dialog tells as one types how many lines the choice would\n"
       "change, and opens on the last choice, kept in the section\n"
       ".BR [Replace] ."},
      {kExtractMatching,
       "ExtractMatching",
       {"Ctrl+E"},
       {},
       kWindow,
       "extract matches: every match of a regular expression becomes a line of its own, the "
       "lines without one go; a ready pattern picks e-mail addresses",
       "\\(lqИзвлечь совпадения\\(rq: every match of a regular expression becomes a line of\n"
       "its own, in order, and the lines without one go, as\n"
       ".B \\-\\-extract\\-matching\n"
       "does; the button \\(lqАдреса e\\-mail\\(rq puts a ready pattern for e\\-mail addresses\n"
       "into the field. One step to undo; the dialog opens on the last choice, kept in the\n"
       "section\n"
       ".BR [ExtractMatching] ."},
      {kSortLines,
       "SortLines",
       {"F9"},
       {},
       kWindow,
       "sort: by the language's alphabet, by bytes, by the number at the line's start or "
       "naturally, the other way round or in any case if asked",
       "\\(lqСортировать\\(rq: the lines by the language's alphabet (\\(lqпо алфавиту\n"
       "языка\\(rq, \\fB\\-\\-sort\\fP), by their bytes (\\fB\\-\\-sort\\-bytes\\fP), by the\n"
       "number at the line's start (\\fB\\-\\-sort\\-numeric\\fP) or naturally\n"
       "(\\fB\\-\\-sort\\-natural\\fP), the other way round (\\(lqв обратном порядке\\(rq,\n"
       "\\fB\\-\\-reverse\\fP) and without letter case (\\(lqбез учёта регистра\\(rq,\n"
       "\\fB\\-\\-ignore\\-case\\fP); equal lines keep their order. One step to undo; the\n"
       "dialog opens on the last choice, kept in the section\n"
       ".BR [Sort] ."},
      {kListMenu,
       "ListMenu",
       {"Menu", "Shift+F10"},
       {},
       kList,
       "open its menu: encoding (Windows-1251, UTF-8, UTF-16LE, UTF-16BE, KOI8-R, IBM866, judged "
       "by the file), line breaks of a save (CR LF, as loaded), the line filter, the "
       "replacement, the extraction of matches, sorts and lists (the sort, repeated lines "
       "deleted, the lines of another list's file deleted or kept), spaces trimmed at both ends, "
       "blank lines deleted, upper and lower case",
       "open its menu (the menu key): encoding, line breaks, the line filter, the replacement,\n"
       "the extraction of matches,\n"
       "\\(lqСортировка и списки\\(rq: the sort, repeated lines deleted, the first of each\n"
       "staying (\\fB\\-\\-delete\\-duplicates\\fP), and the lines of another list's file,\n"
       "asked for with the open dialog, deleted (\\(lqВычесть список\\(rq,\n"
       "\\fB\\-\\-subtract\\fP) or kept (\\(lqОставить общие\\(rq, \\fB\\-\\-intersect\\fP),\n"
       "and, asking for nothing, the spaces and tabs at both ends of every line trimmed\n"
       "(\\fB\\-\\-trim\\fP), blank lines deleted (\\fB\\-\\-delete\\-blank\\fP), and every letter "
       "in\n"
       "upper or lower case (\\fB\\-\\-upper\\fP, \\fB\\-\\-lower\\fP); each one step to undo"},
      {kCopyAsCommand,
       "CopyAsCommand",
       {"Ctrl+Shift+C"},
       {},
       kList,
       "copy the steps since the last load as one vellumtrim-batch command (\"Копировать как "
       "команду\")",
       "as the menu's last item \\(lqКопировать как команду\\(rq: copy to the clipboard one\n"
       ".BR \\%vellumtrim\\-batch (1)\n"
       "command, quoted for a POSIX shell, that does what the steps since the last load did,\n"
       "up to the change on show, on the loaded file; where no command could (after a clear,\n"
       "through the address conversion, after an action that failed half way, or with the\n"
       "encoding changed after a line changed), the item names the reason and the key shows it\n"
       "in a message"},
      {kCancelWork,
       "CancelWork",
       {"Escape"},
       {},
       kWork,
       "cancel it (a load, a save, an action), as Cancel does",
       {}},
      {kTypedSearch,
       "TypedSearch",
       {},
       "Letters",
       kList,
       "select the next line that begins with them",
       {}},
  };
  return commands;
}

const TWindowCommand& WindowCommandOf(TWindowCommandId id) {
  for (const TWindowCommand& command : WindowCommands()) {
    if (command.id == id) return command;
  }
  throw std::logic_error("a window command without a row");
}

std::string KeysLabel(const TWindowCommand& command) {
  if (command.keys.empty()) return std::string(command.typed);
  std::string label;
  for (const std::string_view key : command.keys) {
    if (!label.empty()) label += ", ";
    label += key;
  }
  return label;
}

std::string PlacedText(const TWindowCommand& command, std::string_view what) {
  switch (command.place) {
    case TCommandPlace::kWindow:
      break;
    case TCommandPlace::kList:
      return "in the list, " + std::string(what);
    case TCommandPlace::kWork:
      return "during long work, wherever the focus is, " + std::string(what);
  }
  return std::string(what);
}

std::string WindowKeyLines() {
  std::string lines;
  for (const TWindowCommand& command : WindowCommands()) {
    std::string head = "  " + KeysLabel(command);
    head += Columns(head) + 2 <= kKeyColumn ? std::string(kKeyColumn - Columns(head), ' ')
                                            : "\n" + std::string(kKeyColumn, ' ');
    lines += Wrapped(std::move(head), PlacedText(command, command.help));
  }
  return lines;
}

}  // namespace vellumtrim
