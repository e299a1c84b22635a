#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/letter_case.h"
#include "core/line_keys.h"
#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/line_stage.h"
#include "core/list_members.h"

namespace vellumtrim {

// Every editing operation, written down once. The list operations, the line stream, the
// batch command's options, its usage text and its shell completion, the window's handlers
// and the tests all read this table; a new operation is one row here, its per-line rule
// (line_rewrites.h, line_selections.h), its plain loop in the tests and a way to reach it in
// the window.

enum class TOperationId {
  DeleteEveryNthLine,
  KeepLinesContaining,
  PrependToEachLine,
  AppendToEachLine,
  DeleteFirstChars,
  DeleteLastChars,
  DeleteCharsAt,
  InsertSemicolonAfter,
  InsertSemicolonBefore,
  InsertSemicolonBeforeFromColumn25,
  DeleteLinesContaining,
  KeepLinesMatching,
  DeleteLinesMatching,
  ReplaceText,
  ReplaceMatching,
  TrimSpaces,
  DeleteBlankLines,
  UpperCase,
  LowerCase,
  ExtractMatching,
  SortLines,
  SortLinesByBytes,
  SortLinesByNumber,
  SortLinesNaturally,
  DeleteDuplicateLines,
  SubtractList,
  IntersectList,
};

// A count is a number text, converted with ParseCount by the stage; a text is taken as it is;
// a file is the name of a file of lines, read by TStageOptions::readList.
enum class TArgumentKind { Count, Text, File };

struct TOperationArgument {
  std::string_view name;  // as the usage text shows it: "N", "TEXT"
  TArgumentKind kind = TArgumentKind::Text;
};

inline constexpr std::size_t kMaxOperationArguments = 2;

// The argument texts in the order of the row's arguments; those past its count are empty.
// Held as views: they must outlive the stage made of them.
using TOperationTexts = std::array<std::string_view, kMaxOperationArguments>;

// Gives each line of the file of that name to take, in order, for the operations that compare
// the lines with another list. Throws EFOpenError when the file cannot be opened, EReadError
// when it cannot be read.
using TListReader = std::function<void(const std::string& file,
                                       const std::function<void(std::string_view line)>& take)>;

// What a stage depends on beyond its texts.
struct TStageOptions {
  // How the stages that count take a character (line_rewrites.h).
  TCharacterUnit unit = TCharacterUnit::Byte;
  // Whether the operations that search for a text (mayIgnoreCase) ignore letter case, and how
  // a single-byte encoding folds it (filter_stages.h); the other operations take no notice.
  bool ignoreCase = false;
  const TByteFold* byteFold = nullptr;
  // How the encoding changes letter case (letter_case.h); without one, only ASCII letters.
  const TLetterCases* letterCases = nullptr;
  // Whether a sort (mayReverse) puts the lines the other way round.
  bool reverse = false;
  // The language's order for the encoding's lines (line_keys.h); without one, the sorts by
  // language order the lines by their bytes.
  const TCollation* collation = nullptr;
  // Reads the lines of a file named by an operation, in the encoding of the lines it is run
  // on; without one, such a file cannot be opened (EFOpenError).
  TListReader readList = {};
  // The memory such a file's lines may hold (list_members.h); 0 for no bound.
  std::size_t listMemory = 0;
  // Where the runs over many files share each such file, read once; none: each stage reads it.
  TPreparedLists* preparedLists = nullptr;
};

struct TOperation {
  TOperationId id;
  std::string_view name;    // the list operation's name
  std::string_view option;  // the batch command's option
  std::size_t argumentCount;
  std::array<TOperationArgument, kMaxOperationArguments> arguments;
  std::string_view description;  // one line for the usage text
  // It searches for a text or a pattern, which --ignore-case (TStageOptions::ignoreCase) lets
  // it find in any case.
  bool mayIgnoreCase;
  // It sorts, which --reverse (TStageOptions::reverse) turns the other way.
  bool mayReverse;
  TLineStage (*makeStage)(const TOperationTexts& texts, const TStageOptions& options);
};

// Every operation, in the order of TOperationId.
std::span<const TOperation> Operations() noexcept;
const TOperation& OperationOf(TOperationId id) noexcept;
// The operation of a batch option, or nullptr.
const TOperation* FindOperationByOption(std::string_view option) noexcept;

TLineStage MakeStage(TOperationId id, const TOperationTexts& texts,
                     const TStageOptions& options = {});
// The operation over the whole list: its stage, applied once (ApplyStage, line_stage.h).
void RunOperation(TLineList& lines, TOperationId id, const TOperationTexts& texts,
                  const TStageOptions& options = {});

}  // namespace vellumtrim
