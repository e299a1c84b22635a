// --delete-duplicates, --subtract and --intersect over lists long enough to be cut into parts on
// threads, with equal keys on both sides of every part's bounds, and beyond the memory the
// other list and the lines may take: against a plain set of the keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/line_chain.h"
#include "core/list_members.h"
#include "core/operation_catalogue.h"
#include "operations_reference.h"
#include "support/collected_lines.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;
using TId = TOperationId;

// Many more lines than a part takes, each key again and again far apart and in both cases.
TStrings ManyLines(std::size_t count, int step, int keys) {
  TStrings lines(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int n = static_cast<int>(i * static_cast<std::size_t>(step) % 1000003 % keys);
    lines[i] = (i % 7 == 0 ? "Key " : "key ") + std::to_string(n) + std::string(n % 3, 'x');
  }
  return lines;
}

// What the operation keeps, by a set of the keys.
TStrings Expected(TId id, const TStrings& lines, const TStrings& other, bool ignoreCase) {
  std::set<std::string> keys;
  if (id != TId::DeleteDuplicateLines) {
    for (const std::string& line : other) keys.insert(reference::EqualityKey(line, ignoreCase));
  }
  TStrings kept;
  for (const std::string& line : lines) {
    const std::string key = reference::EqualityKey(line, ignoreCase);
    if (id == TId::DeleteDuplicateLines) {
      if (keys.insert(key).second) kept.push_back(line);
    } else if (keys.contains(key) == (id == TId::IntersectList)) {
      kept.push_back(line);
    }
  }
  return kept;
}

// $TMPDIR names a fresh folder while it lives.
class TTemporaryFilesIn final {
 public:
  TTemporaryFilesIn() {
    if (const char* was = getenv("TMPDIR")) m_was = was;
    setenv("TMPDIR", m_folder.Root().c_str(), 1);
  }
  ~TTemporaryFilesIn() {
    if (m_was.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_was.c_str(), 1);
    }
  }
  bool Empty() const { return std::filesystem::is_empty(m_folder.Root()); }

 private:
  TTemporaryFolder m_folder;
  std::string m_was;
};

struct TSetsCase {
  const char* name;
  TId id;
  bool ignoreCase;
  std::size_t listMemory;  // for the other list: 0, no bound
  std::size_t heldMemory;  // for the lines the stream holds: 0, no bound
};

const TSetsCase kSetsCases[] = {
    {"delete_duplicates", TId::DeleteDuplicateLines, false, 0, 0},
    {"delete_duplicates_any_case", TId::DeleteDuplicateLines, true, 0, 0},
    {"subtract", TId::SubtractList, false, 0, 0},
    {"intersect_any_case", TId::IntersectList, true, 0, 0},
    {"subtract_list_beyond_memory", TId::SubtractList, false, 64 << 10, 0},
    {"intersect_list_beyond_memory", TId::IntersectList, false, 64 << 10, 0},
    {"subtract_any_case_all_beyond_memory", TId::SubtractList, true, 64 << 10, 1 << 20},
    {"intersect_all_beyond_memory", TId::IntersectList, false, 64 << 10, 1 << 20},
};

class LineSetsTest : public testing::TestWithParam<TSetsCase> {};

TEST_P(LineSetsTest, AgreeWithASetOfTheKeysOnTheListAndInTheStream) {
  const TSetsCase& c = GetParam();
  const TTemporaryFilesIn temporary;
  const TStrings lines = ManyLines(300000, 7919, 60000);
  const TStrings other = ManyLines(150000, 3, 90000);
  const TStrings expected = Expected(c.id, lines, other, c.ignoreCase);
  TStageOptions options;
  options.ignoreCase = c.ignoreCase;
  options.listMemory = c.listMemory;
  options.readList = [&other](const std::string&,
                              const std::function<void(std::string_view)>& take) {
    for (const std::string& line : other) take(line);
  };

  TLineList list;
  SetLines(list, lines);
  // A copy, whose filter writes a fresh table on threads, and the list itself.
  const std::unique_ptr<TLineList> copy = list.Copy();
  RunOperation(*copy, c.id, {"other.txt"}, options);
  EXPECT_TRUE(Lines(*copy) == expected);
  RunOperation(list, c.id, {"other.txt"}, options);
  EXPECT_TRUE(Lines(list) == expected);

  TCollectedLines sink;
  {
    TLineChain chain(sink);
    chain.SetHeldMemory(c.heldMemory);
    chain.Add(MakeStage(c.id, {"other.txt"}, options));
    for (const std::string& line : lines) chain.Push(line);
    chain.Finish();
  }
  EXPECT_TRUE(sink.lines == expected);
  EXPECT_TRUE(temporary.Empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSetsTest, testing::ValuesIn(kSetsCases),
                         [](const testing::TestParamInfo<TSetsCase>& info) {
                           return info.param.name;
                         });

// An empty other list: --subtract keeps every line, --intersect none.
TEST(ListMembershipTest, AnEmptyListKeepsEveryLineOrNone) {
  const TTemporaryFilesIn temporary;
  TStageOptions options;
  options.readList = [](const std::string&, const std::function<void(std::string_view)>&) {};
  for (const std::size_t memory : {std::size_t{0}, std::size_t{1}}) {
    options.listMemory = memory;
    TLineList subtracted;
    SetLines(subtracted, {"a", "", "a"});
    RunOperation(subtracted, TId::SubtractList, {"empty.txt"}, options);
    EXPECT_EQ(Lines(subtracted), (TStrings{"a", "", "a"}));
    TLineList intersected;
    SetLines(intersected, {"a", "", "a"});
    RunOperation(intersected, TId::IntersectList, {"empty.txt"}, options);
    EXPECT_EQ(Lines(intersected), TStrings{});
  }
}

// Runs over many files that share the prepared lists read each other list once for each way its
// lines are keyed, in memory or in a temporary file, and give each run the same lines.
TEST(ListMembershipTest, PreparedListsAreReadOnceForEachWayOfKeying) {
  const TTemporaryFilesIn temporary;
  for (const std::size_t memory : {std::size_t{0}, std::size_t{1}}) {
    int reads = 0;
    TPreparedLists lists;
    TStageOptions options;
    options.listMemory = memory;
    options.preparedLists = &lists;
    options.readList = [&reads](const std::string&,
                                const std::function<void(std::string_view)>& take) {
      ++reads;
      for (const char* line : {"b", "B", "c"}) take(line);
    };
    for (int run = 0; run < 3; ++run) {
      TLineList lines;
      SetLines(lines, {"a", "b", "A", "B", "c", "C"});
      RunOperation(lines, run == 2 ? TId::IntersectList : TId::SubtractList, {"other.txt"},
                   options);
      EXPECT_EQ(Lines(lines), run == 2 ? (TStrings{"b", "B", "c"}) : (TStrings{"a", "A", "C"}));
    }
    EXPECT_EQ(reads, 1);
    options.ignoreCase = true;
    TLineList lines;
    SetLines(lines, {"a", "b", "A", "B", "c", "C"});
    RunOperation(lines, TId::SubtractList, {"other.txt"}, options);
    EXPECT_EQ(Lines(lines), (TStrings{"a", "A"}));
    EXPECT_EQ(reads, 2);
  }
  EXPECT_TRUE(temporary.Empty());
}

}  // namespace
}  // namespace vellumtrim
