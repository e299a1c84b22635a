#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/huge_array.h"
#include "core/line_groups.h"
#include "core/line_sort.h"
#include "core/line_stage.h"
#include "core/temporary_file.h"

namespace vellumtrim {

// The lines that a whole-list stage of the stream holds until the text ends: in memory up to
// a bound, beyond it in temporary files, by the rule's keyed order (TWholeListRule::KeyedOrder):
// sorted runs merged for a sort; for the first of each key, runs of the keys' first places
// merged into a mark a line, then the lines read again in their order; for the members of
// another list, runs of every key's place merged beside that list's keys into a mark a line. Either
// way the same lines in the same order as the rule gives in memory, at any size.
class THeldLines final {
 public:
  // memory: the bytes the held lines may take; 0 for no bound.
  THeldLines(const TWholeListRule& rule, std::size_t memory);
  THeldLines(const THeldLines&) = delete;
  THeldLines& operator=(const THeldLines&) = delete;
  ~THeldLines();

  // Throws EFCreateError or EWriteError when the lines cannot go to a temporary file.
  void Take(std::string_view line);
  // The lines in the rule's order, each to next, once the text has ended.
  void HandOn(const std::function<void(std::string_view)>& next);

  // The bytes of memory a line adds to what is held, beyond its own.
  static constexpr std::size_t kBytesALine = sizeof(TLineRecord);

 private:
  TLineView View() noexcept;
  // Whether a line of that length more would hold more than the bound allows.
  bool Full(std::size_t line) const noexcept;
  void MakeKeys();
  TLineView KeyView() noexcept;
  std::vector<uint32_t> KeyedOrder();
  void FindGroups(std::size_t first);
  std::size_t GroupPartsBytes() const noexcept;
  void Release() noexcept;
  void SpillRun();
  void MergeIntoOneRun();
  void MergeSortedRuns(const std::function<void(std::string_view)>& next);
  void MarkFirstOfEach(std::vector<bool>& kept);
  void MarkMembers(std::vector<bool>& kept);
  void TakeDistinct(std::string_view line);
  bool DistinctFull() const noexcept;
  void HandOnDistinct(const std::function<void(std::string_view, uint64_t)>& each);

  const TWholeListRule& m_rule;
  const TWholeListRule::TKeyedOrder* const m_keyed;
  const std::size_t m_memory;
  // The text of the lines in memory, one after the other, and their records.
  THugeArray<char> m_text;
  THugeArray<TLineRecord> m_records;
  std::size_t m_heldBytes = 0;
  // Beyond memory: the runs, each sorted; for the first of each key, every line in its order.
  std::vector<std::unique_ptr<TTemporaryFile>> m_runs;
  std::unique_ptr<TTemporaryFile> m_allLines;
  uint64_t m_spilledLines = 0;
  std::shared_ptr<const TWholeListRule> m_keySort;  // for the first of each key, the members
  TLineKey m_key;
  // For a sort by keys: the held lines grouped by their bytes and a key for each group, made on
  // the cores a few lines at a time, so that they count against the bound, then sorted as bytes.
  // Once the lines repeat too little for their groups to pay, each line is a group of its own.
  std::unique_ptr<TKeyMaker> m_keyMaker;
  THugeArray<char> m_keyText;
  THugeArray<TLineRecord> m_keyRecords;
  struct TGroupLine {
    std::size_t offset;  // in m_text, which moves as it grows
    uint32_t length;
  };
  // The groups cut by their lines' hashes into parts, each found on one thread at a time; a
  // part's groups have numbers of their own, and of all the groups.
  struct TGroupPart {
    TLineGroups groups;
    std::vector<TGroupLine> firstLines;
    std::vector<uint32_t> numbers;
  };
  std::vector<TGroupPart> m_groupParts;
  bool m_grouping = true;
  std::size_t m_groupsBytes = 0;        // of the parts, as counted in m_heldBytes
  THugeArray<uint32_t> m_groupOf;       // each held line's
  THugeArray<TGroupLine> m_groupLines;  // each group's first line
  std::size_t m_unkeyedBytes = 0;       // held, their keys not made yet
  std::size_t m_keyedTextBytes = 0;     // of the text of the lines whose keys are made
  // For a sort by the lines' bytes: each distinct line's text once and how often it came, for
  // lines of equal bytes are equal keys, whose order among them cannot be seen; a list of
  // repeats so holds a few bytes a distinct line in place of every line's text.
  std::unique_ptr<TLineGroups> m_distinct;
  THugeArray<char> m_distinctText;
  std::vector<TGroupLine> m_distinctLines;
  std::vector<uint64_t> m_repeats;
};

}  // namespace vellumtrim
