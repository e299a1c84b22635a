// Operations on a list whose text lies in one block of several slabs, as a loaded file's
// does: the slabs are given back one by one while the lines are rewritten.

#include <gtest/gtest.h>

#include <cstring>

#include "core/operation_catalogue.h"
#include "operations_test_support.h"

using namespace vellumtrim;
using namespace operations_test;

namespace {

std::string LineNumber(int i) {
  return "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x');
}

// About 70 MiB of lines in one block, more than two slabs of the text store.
int LoadBigBlock(TLineList& list) {
  std::string text;
  std::vector<std::size_t> ends;
  int count = 0;
  while (text.size() < (std::size_t{70} << 20)) {
    text += LineNumber(count++);
    ends.push_back(text.size());
  }
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  std::size_t begin = 0;
  for (std::size_t end : ends) {
    loader.Append(std::string_view(loader.Data() + begin, end - begin));
    begin = end;
  }
  return count;
}

TEST(BigListOperationsTest, RewritesEveryLineOfAMultiSlabBlock) {
  TLineList list;
  const int count = LoadBigBlock(list);
  RunOperation(list, TOperationId::PrependToEachLine, {"#"});
  RunOperation(list, TOperationId::InsertSemicolonBefore, {" "});
  RunOperation(list, TOperationId::DeleteCharsAt,
               {"2", "1"});  // "#line" lost "#l", and ";" stands before " "
  ASSERT_EQ(list.LineCount(), count);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(list.LineAt(i), "ine; " + LineNumber(i).substr(5)) << i;
  }
  RunOperation(list, TOperationId::DeleteEveryNthLine, {"2", "1"});
  RunOperation(list, TOperationId::KeepLinesContaining, {"7x"});
  int kept = 0;
  for (int i = 0; i < count; i += 2) {
    const std::string line = "ine; " + LineNumber(i).substr(5);
    if (line.find("7x") == std::string::npos) continue;
    ASSERT_EQ(list.LineAt(kept), line) << i;
    ++kept;
  }
  EXPECT_EQ(list.LineCount(), kept);
}

// A cut from the middle of each line moves the rest down where the line is: no line moves
// and no new memory is taken.
TEST(BigListOperationsTest, CutsFromTheMiddleInPlace) {
  TLineList list;
  const int count = LoadBigBlock(list);
  std::vector<const char*> places;
  for (int i = 0; i < count; ++i) places.push_back(list.LineAt(i).data());
  RunOperation(list, TOperationId::DeleteCharsAt, {"3", "2"});
  for (int i = 0; i < count; ++i) {
    std::string expected = LineNumber(i);
    expected.erase(1, 3);
    ASSERT_EQ(list.LineAt(i), expected) << i;
    ASSERT_EQ(list.LineAt(i).data(), places[static_cast<std::size_t>(i)]) << i;
  }
}

}  // namespace
