#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumtrim {

// Where a command's keys act.
enum class TCommandPlace {
  kWindow,  // anywhere in the window
  kList,    // while the list has the keyboard focus
  kWork,    // while long work runs, wherever the keyboard focus is
};

enum class TWindowCommandId {
  kOpen,
  kSave,
  kUndo,
  kRedo,
  kExit,
  kLineFilter,
  kReplace,
  kExtractMatching,
  kSortLines,
  kListMenu,
  kCopyAsCommand,
  kCancelWork,
  kTypedSearch,
};

// One command of the window, and the only place its keys are written. The rows hold no
// handler, so that --help and the man page read them without a window; the window binds each
// row to what it does (ui/window/window_actions.h).
struct TWindowCommand {
  TWindowCommandId id;
  std::string_view name;  // the object name of its action, and its name in the man page's source
  // Key sequences in Qt's portable text ("Ctrl+Shift+Z"). Empty for a command that is typed
  // rather than pressed; `typed` then says what is typed.
  std::vector<std::string_view> keys;
  std::string_view typed;
  TCommandPlace place;
  std::string_view help;    // what it does, for --help
  std::string_view manual;  // what it does, in roff for the man page; empty: as `help`
};

// Every command, in the order the help lists them.
const std::vector<TWindowCommand>& WindowCommands();
const TWindowCommand& WindowCommandOf(TWindowCommandId id);

// The keys of a row as the help shows them: "Ctrl+Shift+Z, Ctrl+Y", or what is typed.
std::string KeysLabel(const TWindowCommand& command);
// What a row does, with where it acts in front: "in the list, ...".
std::string PlacedText(const TWindowCommand& command, std::string_view what);

// The key lines of --help, one row after another: the keys, then what the row does, where it
// acts in front, wrapped to 80 columns.
std::string WindowKeyLines();

}  // namespace vellumtrim
