/*
 * Keeps the table of line operations and turns a chosen one into a stage that can be applied to
 * lines. A row is found by its id's place or by its command-line option, and its function builds
 * the stage from the argument texts and the options. The helpers before the table translate those
 * options into case rules, comparison keys and the other list's members. RunOperation goes through
 * MakeStage and OperationOf to the row, then hands the stage to ApplyStage. The rows must stand in
 * the order of the ids, which is checked at compile time.
 */
#include "core/operation_catalogue.h"

#include "core/errors.h"
#include "core/filter_stages.h"
#include "core/line_rewrites.h"
#include "core/line_selections.h"
#include "core/line_sets.h"
#include "core/line_sort.h"
#include "core/pattern_rewrites.h"
#include "core/text_replace.h"

namespace vellumtrim {
namespace {

using TKind = TArgumentKind;
using TTexts = TOperationTexts;
using TOptions = TStageOptions;

constexpr TOperationArgument kCount(std::string_view name) { return {name, TKind::Count}; }
constexpr TOperationArgument kText(std::string_view name) { return {name, TKind::Text}; }
constexpr TOperationArgument kFile(std::string_view name) { return {name, TKind::File}; }

// letterCases goes on as it is, null included; CasesOf is what puts the ASCII table in place of a
// null one.
TCaseOptions CaseOf(const TOptions& o) { return {o.unit, o.ignoreCase, o.byteFold, o.letterCases}; }

const TLetterCases& CasesOf(const TOptions& o) {
  return o.letterCases != nullptr ? *o.letterCases : AsciiLetterCases();
}

// The lines as the operations that compare them take them: in any case with --ignore-case, else
// as their bytes (no keys).
TLineKeys EqualityKeys(const TOptions& o) {
  // With no keys TListMembers takes each line as its own key.
  if (!o.ignoreCase) return {};
  return CaseFoldedKeys(CasesOf(o).lower, o.unit);
}

TLineStage LanguageSortStage(const TOptions& o, bool natural) {
  // Without a collation natural has no effect and the order is that of --sort-bytes: item10 then
  // comes before item2, as the byte 1 is below 2.
  if (o.collation == nullptr) return SortStage(EqualityKeys(o), o.reverse);
  return SortStage(o.collation->Keys(natural, o.ignoreCase), o.reverse);
}

// The other list's lines, read in the encoding of the lines they are compared with and keyed
// as they are compared; read once for all the runs that share the prepared lists.
std::shared_ptr<const TListMembers> MembersOf(std::string_view file, const TOptions& o) {
  // Calling an empty readList would throw std::bad_function_call; this reports the file as one
  // that cannot be opened instead.
  if (!o.readList) throw EFOpenError("Cannot open file " + std::string(file));
  // Captures by reference, which holds because it is called, here or inside Of, before MembersOf
  // returns.
  const auto prepare = [&] {
    const TLineSource lines = [&](const std::function<void(std::string_view)>& take) {
      o.readList(std::string(file), take);
    };
    return std::make_shared<const TListMembers>(lines, EqualityKeys(o), o.listMemory);
  };
  if (o.preparedLists == nullptr) return prepare();
  // The same file is held twice if asked for both ways: under its own name, and with the suffix
  // for keys folded in case. The name tells no other option apart, so runs that share
  // preparedLists must agree on the unit, the letter cases and how the file is read, or they get a
  // list keyed for the first asker.
  return o.preparedLists->Of(std::string(file) + (o.ignoreCase ? "\n--ignore-case" : ""), prepare);
}

// The number after the option is the count of arguments, and a row's function reads t only below
// it. Of the two flags, the first is true just in the rows whose function depends on ignoreCase,
// directly or through CaseOf, EqualityKeys, LanguageSortStage or MembersOf; the second just in
// those that read reverse. Keep both in step when a row is added or its function changes. The
// functions capture nothing, so the table can be a compile-time constant.
constexpr TOperation kOperations[] = {
    {TOperationId::DeleteEveryNthLine,
     "DeleteEveryNthLine",
     "--delete-every",
     2,
     {kCount("N"), kCount("M")},
     "delete every N-th line, starting after line M",
     false,
     false,
     [](const TTexts& t, const TOptions&) { return EveryNthStage(t[0], t[1]); }},
    {TOperationId::KeepLinesContaining,
     "KeepLinesContaining",
     "--keep",
     1,
     {kText("TEXT")},
     "keep only the lines that contain TEXT",
     true,
     false,
     [](const TTexts& t, const TOptions& o) { return ContainingStage(t[0], CaseOf(o), false); }},
    {TOperationId::PrependToEachLine,
     "PrependToEachLine",
     "--prepend",
     1,
     {kText("TEXT")},
     "put TEXT in front of every line",
     false,
     false,
     [](const TTexts& t, const TOptions&) { return RewriteStage(PrependRewrite(t[0])); }},
    {TOperationId::AppendToEachLine,
     "AppendToEachLine",
     "--append",
     1,
     {kText("TEXT")},
     "put TEXT after every line",
     false,
     false,
     [](const TTexts& t, const TOptions&) { return RewriteStage(AppendRewrite(t[0])); }},
    {TOperationId::DeleteFirstChars,
     "DeleteFirstChars",
     "--delete-first",
     1,
     {kCount("K")},
     "delete the first K characters of every line",
     false,
     false,
     [](const TTexts& t, const TOptions& o) {
       // K is passed on as text, with o.unit for counting characters; --prepend and --append count
       // none and take no options.
       return RewriteStage(DeleteFirstCharsRewrite(t[0], o.unit));
     }},
    {TOperationId::DeleteLastChars,
     "DeleteLastChars",
     "--delete-last",
     1,
     {kCount("K")},
     "delete the last K characters of every line",
     false,
     false,
     [](const TTexts& t, const TOptions& o) {
       return RewriteStage(DeleteLastCharsRewrite(t[0], o.unit));
     }},
    {TOperationId::DeleteCharsAt,
     "DeleteCharsAt",
     "--delete-at",
     2,
     {kCount("K"), kCount("P")},
     "delete K characters from position P of every line",
     false,
     false,
     [](const TTexts& t, const TOptions& o) {
       // The order is that of the arguments: t[0] is how many characters go, t[1] where they
       // start.
       return RewriteStage(DeleteCharsAtRewrite(t[0], t[1], o.unit));
     }},
    {TOperationId::InsertSemicolonAfter,
     "InsertSemicolonAfter",
     "--semicolon-after",
     1,
     {kText("MARKER")},
     "let \";\" take the place of the character after MARKER",
     false,
     false,
     [](const TTexts& t, const TOptions& o) {
       return RewriteStage(SemicolonAfterRewrite(t[0], o.unit));
     }},
    {TOperationId::InsertSemicolonBefore,
     "InsertSemicolonBefore",
     "--semicolon-before",
     1,
     {kText("MARKER")},
     "put \";\" in front of MARKER",
     false,
     false,
     [](const TTexts& t, const TOptions&) { return RewriteStage(SemicolonBeforeRewrite(t[0])); }},
    {TOperationId::InsertSemicolonBeforeFromColumn25,
     "InsertSemicolonBeforeFromColumn25",
     "--semicolon-before-from-25",
     1,
     {kText("MARKER")},
     "put \";\" in front of MARKER found from column 25 on",
     false,
     false,
     [](const TTexts& t, const TOptions& o) {
       return RewriteStage(SemicolonBeforeFromColumn25Rewrite(t[0], o.unit));
     }},
    {TOperationId::DeleteLinesContaining,
     "DeleteLinesContaining",
     "--delete-containing",
     1,
     {kText("TEXT")},
     "delete the lines that contain TEXT",
     true,
     false,
     [](const TTexts& t, const TOptions& o) { return ContainingStage(t[0], CaseOf(o), true); }},
    {TOperationId::KeepLinesMatching,
     "KeepLinesMatching",
     "--keep-matching",
     1,
     {kText("RE")},
     "keep only the lines that match the regular expression RE",
     true,
     false,
     [](const TTexts& t, const TOptions& o) { return MatchingStage(t[0], CaseOf(o), false); }},
    {TOperationId::DeleteLinesMatching,
     "DeleteLinesMatching",
     "--delete-matching",
     1,
     {kText("RE")},
     "delete the lines that match the regular expression RE",
     true,
     false,
     [](const TTexts& t, const TOptions& o) { return MatchingStage(t[0], CaseOf(o), true); }},
    {TOperationId::ReplaceText,
     "ReplaceText",
     "--replace",
     2,
     {kText("TEXT"), kText("WITH")},
     "put WITH in the place of every TEXT",
     true,
     false,
     [](const TTexts& t, const TOptions& o) {
       // Case options go into the matcher alone; t[1] is put in as given.
       return RewriteStage(ReplaceRewrite(TextMatcher(t[0], CaseOf(o)), t[1]));
     }},
    {TOperationId::ReplaceMatching,
     "ReplaceMatching",
     "--replace-matching",
     2,
     {kText("RE"), kText("WITH")},
     "put WITH ($1: group 1) in the place of every match of RE",
     true,
     false,
     [](const TTexts& t, const TOptions& o) {
       return RewriteStage(ReplaceMatchingRewrite(t[0], t[1], PatternOptionsOf(CaseOf(o))));
     }},
    {TOperationId::TrimSpaces,
     "TrimSpaces",
     "--trim",
     0,
     {},
     "delete the spaces and tabs at both ends of every line",
     false,
     false,
     [](const TTexts&, const TOptions&) { return RewriteStage(TrimSpacesRewrite()); }},
    {TOperationId::DeleteBlankLines,
     "DeleteBlankLines",
     "--delete-blank",
     0,
     {},
     "delete the lines that are empty or hold only spaces and tabs",
     false,
     false,
     [](const TTexts&, const TOptions&) {
       // KeepStage keeps the lines for which the function is true, hence the negation.
       return KeepStage([](std::string_view line) { return !IsBlankLine(line); });
     }},
    {TOperationId::UpperCase,
     "UpperCase",
     "--upper",
     0,
     {},
     "turn every letter into upper case",
     false,
     false,
     [](const TTexts&, const TOptions& o) {
       // ignoreCase plays no part here: the options give just the letter table and the unit.
       return RewriteStage(CaseRewrite(CasesOf(o).upper, o.unit));
     }},
    {TOperationId::LowerCase,
     "LowerCase",
     "--lower",
     0,
     {},
     "turn every letter into lower case",
     false,
     false,
     [](const TTexts&, const TOptions& o) {
       return RewriteStage(CaseRewrite(CasesOf(o).lower, o.unit));
     }},
    {TOperationId::ExtractMatching,
     "ExtractMatching",
     "--extract-matching",
     1,
     {kText("RE")},
     "put every match of RE on a line of its own; the lines without one go",
     true,
     false,
     [](const TTexts& t, const TOptions& o) {
       // A stage of its own rather than a rewrite, since one line may become several lines or
       // none.
       return ExtractMatchingStage(t[0], PatternOptionsOf(CaseOf(o)));
     }},
    {TOperationId::SortLines,
     "SortLines",
     "--sort",
     0,
     {},
     "sort the lines in the order of their language, letter case next",
     true,
     true,
     [](const TTexts&, const TOptions& o) { return LanguageSortStage(o, false); }},
    {TOperationId::SortLinesByBytes,
     "SortLinesByBytes",
     "--sort-bytes",
     0,
     {},
     "sort the lines by their bytes, as LC_ALL=C sort -s does",
     true,
     true,
     [](const TTexts&, const TOptions& o) { return SortStage(EqualityKeys(o), o.reverse); }},
    {TOperationId::SortLinesByNumber,
     "SortLinesByNumber",
     "--sort-numeric",
     0,
     {},
     "sort the lines by the number they start with, as LC_ALL=C sort -s -n does",
     false,
     true,
     [](const TTexts&, const TOptions& o) {
       // The function makes a key function when asked, in the form TLineKeys has. ignoreCase is
       // not read, as the number at the start is all that is compared.
       return SortStage([] { return TLineKey(AppendNumberKey); }, o.reverse);
     }},
    {TOperationId::SortLinesNaturally,
     "SortLinesNaturally",
     "--sort-natural",
     0,
     {},
     "sort as --sort does, a run of digits counting as its number",
     true,
     true,
     [](const TTexts&, const TOptions& o) { return LanguageSortStage(o, true); }},
    {TOperationId::DeleteDuplicateLines,
     "DeleteDuplicateLines",
     "--delete-duplicates",
     0,
     {},
     "delete every line equal to an earlier one: the first of each stays",
     true,
     false,
     [](const TTexts&, const TOptions& o) { return DeleteDuplicatesStage(EqualityKeys(o)); }},
    {TOperationId::SubtractList,
     "SubtractList",
     "--subtract",
     1,
     {kFile("FILE")},
     "delete the lines equal to a line of FILE",
     true,
     false,
     [](const TTexts& t, const TOptions& o) {
       // false drops the lines found in the list, true in the next row keeps them.
       return ListMembershipStage(MembersOf(t[0], o), false);
     }},
    {TOperationId::IntersectList,
     "IntersectList",
     "--intersect",
     1,
     {kFile("FILE")},
     "keep only the lines equal to a line of FILE",
     true,
     false,
     [](const TTexts& t, const TOptions& o) {
       // Asks for the list under the same name as --subtract does, so with shared preparedLists
       // both operations on one file use a single copy.
       return ListMembershipStage(MembersOf(t[0], o), true);
     }},
};

// Swapping rows 1 and 2 would put id 2 at place 1 and stop the build. The loop runs over the rows,
// not the ids, so an id added after the last one passes unnoticed until it has a row: add both
// together.
constexpr bool RowsFollowTheIds() {
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    if (static_cast<std::size_t>(kOperations[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheIds(), "OperationOf finds a row by its place");

}  // namespace

std::span<const TOperation> Operations() noexcept { return kOperations; }

// There is no range check: id must be one that has a row.
const TOperation& OperationOf(TOperationId id) noexcept {
  return kOperations[static_cast<std::size_t>(id)];
}

// The whole option is compared, dashes included, so --sort does not find --sort-bytes. An unknown
// option gives nullptr, which the caller must check; a pointer to a row stays valid as long as the
// program runs.
const TOperation* FindOperationByOption(std::string_view option) noexcept {
  for (const TOperation& operation : kOperations) {
    if (operation.option == option) return &operation;
  }
  return nullptr;
}

// For --subtract and --intersect the other list is read here, unless it is prepared already, so a
// file that cannot be read throws now and not when the stage is applied.
TLineStage MakeStage(TOperationId id, const TOperationTexts& texts, const TStageOptions& options) {
  return OperationOf(id).makeStage(texts, options);
}

void RunOperation(TLineList& lines, TOperationId id, const TOperationTexts& texts,
                  const TStageOptions& options) {
  // The stage is built in full before ApplyStage starts, so an exception from a bad argument or
  // file at that point leaves lines as they were.
  ApplyStage(lines, MakeStage(id, texts, options));
}

}  // namespace vellumtrim
