// A stage that needs the whole list, run by the list and by the line chain: the same lines in
// the same order, the mark with its line, and the error of a later stage that fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_chain.h"
#include "core/line_stage.h"
#include "core/operation_catalogue.h"
#include "support/collected_lines.h"
#include "support/line_list_helpers.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;

// The lines from last to first, without those that are "-": a rule no pass in order could
// follow.
class TBackwardsRule final : public TWholeListRule {
 public:
  std::vector<uint32_t> Arrange(const TLineView& lines) const override {
    std::vector<uint32_t> order;
    for (std::size_t i = lines.count; i-- > 0;) {
      if (lines.LineAt(i) != "-") order.push_back(static_cast<uint32_t>(i));
    }
    return order;
  }
};

TLineStage Backwards() { return WholeListStage(std::make_shared<TBackwardsRule>()); }

TStrings Streamed(const TStrings& lines, const std::vector<TLineStage>& stages) {
  TCollectedLines sink(TCollectedLines::TUnchangedRuns::Refused);
  TLineChain chain(sink);
  for (const TLineStage& stage : stages) chain.Add(stage);
  for (const std::string& line : lines) chain.Push(line);
  chain.Finish();
  return sink.lines;
}

TEST(WholeListStageTest, TheListAndItsCopyArrangeTheLinesAndTheMarkFollows) {
  TLineList list;
  SetLines(list, {"a", "-", "b", "", "c"});
  list.MarkLine(2);
  std::unique_ptr<TLineList> copy = list.Copy();
  ApplyStage(*copy, Backwards());
  EXPECT_EQ(Lines(*copy), (TStrings{"c", "", "b", "a"}));
  EXPECT_EQ(copy->MarkedLine(), 2);
  EXPECT_EQ(Lines(list), (TStrings{"a", "-", "b", "", "c"}));

  copy.reset();
  list.MarkLine(1);
  ApplyStage(list, Backwards());
  EXPECT_EQ(Lines(list), (TStrings{"c", "", "b", "a"}));
  EXPECT_EQ(list.MarkedLine(), TLineList::kNoLine);
}

TEST(WholeListStageTest, TheChainHandsOnTheHeldLinesInTheRulesOrderToTheStagesAfter) {
  const TStrings lines{"a", "-", "b", "c"};
  const TOperationTexts hash{"#"};
  const TOperationTexts everySecond{"2", "1"};
  const std::vector<TLineStage> stages{
      MakeStage(TOperationId::PrependToEachLine, {"-"}), Backwards(),
      MakeStage(TOperationId::DeleteEveryNthLine, everySecond), Backwards(),
      MakeStage(TOperationId::AppendToEachLine, hash)};
  TLineList list;
  SetLines(list, lines);
  for (const TLineStage& stage : stages) ApplyStage(list, stage);
  EXPECT_EQ(Streamed(lines, stages), Lines(list));
  EXPECT_EQ(Streamed(lines, stages), (TStrings{"--#", "-c#"}));
  EXPECT_EQ(Streamed({}, stages), TStrings{});
}

TEST(WholeListStageTest, AStageAfterItFailsAsOnTheList) {
  const std::vector<TLineStage> stages{Backwards(),
                                       MakeStage(TOperationId::DeleteFirstChars, {"x"})};
  TLineList list;
  SetLines(list, {"a", "b"});
  const std::string onList = MessageOf<EConvertError>([&] {
    for (const TLineStage& stage : stages) ApplyStage(list, stage);
  });
  EXPECT_NE(onList, "(no error)");
  EXPECT_EQ(MessageOf<EConvertError>([&] { Streamed({"a", "b"}, stages); }), onList);
  EXPECT_EQ(Streamed({}, stages), TStrings{});
}

}  // namespace
}  // namespace vellumtrim
