// A split of a long list shares its lines out among threads, each part split with a copy of
// the rule: the list ends as the plain loop leaves it, held as loaded, as a copy of loaded
// lines or of records, with the mark following its line; a cancel, or a failure in any part,
// leaves the list as it was, and the first failure in the lines' order is the one told.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "core/operation_catalogue.h"
#include "core/work_progress.h"
#include "operations_reference.h"

using namespace vellumtrim;

namespace {

// Enough lines for the split to share them out among threads.
constexpr int kLongList = (1 << 17) + 333;

void Load(TLineList& list, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  std::size_t at = 0;
  for (const std::string& line : lines) {
    loader.Append(std::string_view(loader.Data() + at, line.size()));
    at += line.size() + 2;
  }
}

std::vector<std::string> Lines(const TLineList& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.LineCount(); ++i) lines.emplace_back(list.LineAt(i));
  return lines;
}

// Addresses in every 7th line, two in every 21st, none elsewhere.
std::vector<std::string> SomeAddresses(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i);
    if (i % 7 == 0) line += " to u" + std::to_string(i) + "@mail.ru";
    if (i % 21 == 0) line += ", cc: x@y.org;";
    lines.push_back(line);
  }
  return lines;
}

struct TSplitCase {
  const char* name;
  std::function<std::vector<std::string>()> lines;
  const char* pattern;
  int32_t marked;
};

const TSplitCase kSplits[] = {
    // Asked only on the lines that hold "@", found as a filter finds them.
    {"addresses_in_some_lines", [] { return SomeAddresses(kLongList); },
     "[a-z0-9.]+@[a-z0-9.]+\\.[a-z]{2,}", kLongList * 3 / 4 - kLongList * 3 / 4 % 21},
    {"marked_line_gives_none", [] { return SomeAddresses(kLongList); },
     "[a-z0-9.]+@[a-z0-9.]+\\.[a-z]{2,}", kLongList / 2 + 1},
    // No text every match holds: every line asked, and every line gives lines, those at the
    // parts' edges too.
    {"every_line_gives_lines", [] { return SomeAddresses(kLongList); }, "[0-9]+|@", kLongList - 1},
    {"one_huge_line",
     [] {
       std::vector<std::string> lines = SomeAddresses(kLongList);
       std::string huge;
       while (huge.size() < (std::size_t{8} << 20)) huge += "a@b.cd e";
       lines[kLongList / 2] = huge;
       return lines;
     },
     "[a-z]+@[a-z]+\\.[a-z]{2}", kLongList / 2},
    {"short_list", [] { return SomeAddresses(100); }, "[a-z0-9]+@[a-z0-9.]+", 42},
    {"empty_list", [] { return std::vector<std::string>(); }, "[0-9]+", TLineList::kNoLine},
};

class ThreadedSplitTest : public testing::TestWithParam<TSplitCase> {};

enum class THeld { Loaded, CopyOfLoaded, CopyOfRecords };

TEST_P(ThreadedSplitTest, GivesWhatThePlainLoopGives) {
  const std::vector<std::string> lines = GetParam().lines();
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  TLineList expected;
  expected.ReplaceAll(views);
  expected.MarkLine(GetParam().marked);
  reference::ExtractMatching(expected, GetParam().pattern, TCharacterUnit::Byte);
  for (const THeld held : {THeld::Loaded, THeld::CopyOfLoaded, THeld::CopyOfRecords}) {
    SCOPED_TRACE("held " + std::to_string(static_cast<int>(held)));
    auto loaded = std::make_unique<TLineList>();
    if (held == THeld::CopyOfRecords) {
      loaded->ReplaceAll(views);
    } else {
      Load(*loaded, lines);
    }
    std::unique_ptr<TLineList> copied = held != THeld::Loaded ? loaded->Copy() : nullptr;
    TLineList& list = copied ? *copied : *loaded;
    list.MarkLine(GetParam().marked);
    RunOperation(list, TOperationId::ExtractMatching, {GetParam().pattern});
    ASSERT_EQ(Lines(list), Lines(expected));
    EXPECT_EQ(list.MarkedLine(), expected.MarkedLine());
    if (copied && list.LineCount() > 0) {
      // The copy holds the text of the lines it gave: with its list gone, they read as they were.
      loaded.reset();
      EXPECT_EQ(Lines(list), Lines(expected));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, ThreadedSplitTest, testing::ValuesIn(kSplits),
                         [](const auto& info) { return std::string(info.param.name); });

// A rule that fails at some lines: each part's copy fails at the same lines.
struct TFailureCase {
  const char* name;
  std::vector<int> failing;  // the lines at which the rule throws, each its own number
  bool outOfMemory;
  std::string told;  // what is thrown
};

const TFailureCase kFailures[] = {
    {"first_line", {0}, false, "0"},
    {"last_line", {kLongList - 1}, false, std::to_string(kLongList - 1)},
    {"first_of_two_parts",
     {kLongList / 2 + 1, kLongList - 1},
     false,
     std::to_string(kLongList / 2 + 1)},
    {"memory_in_the_last_line", {kLongList - 1}, true, kUnableToInsertLine},
};

class ThreadedSplitFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(ThreadedSplitFailureTest, LeavesTheListAsItWas) {
  const std::vector<std::string> lines = SomeAddresses(kLongList);
  TLineList loaded;
  Load(loaded, lines);
  const std::unique_ptr<TLineList> list = loaded.Copy();
  list->MarkLine(7);
  std::vector<std::string_view> parts;
  const auto split = [&, parts](std::string_view line) mutable {
    const int number = std::stoi(std::string(line.substr(5)));
    for (const int failing : GetParam().failing) {
      if (number != failing) continue;
      if (GetParam().outOfMemory) throw std::bad_alloc();
      throw std::runtime_error(std::to_string(number));
    }
    parts.assign(2, line.substr(0, 4));
    return std::span<const std::string_view>(parts);
  };
  try {
    list->SplitLines(split);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::exception& error) {
    EXPECT_EQ(error.what(), GetParam().told);
  }
  EXPECT_EQ(Lines(*list), lines);
  EXPECT_EQ(list->MarkedLine(), 7);
}

INSTANTIATE_TEST_SUITE_P(Failures, ThreadedSplitFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancelled at its first report, or half way, the split leaves every line as it was: a list
// long enough that each part reports several times.
TEST(ThreadedSplitCancelTest, LeavesTheListAsItWas) {
  const std::vector<std::string> lines = SomeAddresses(1 << 19);
  for (const int perMille : {0, 500}) {
    SCOPED_TRACE(perMille);
    TLineList loaded;
    Load(loaded, lines);
    const std::unique_ptr<TLineList> list = loaded.Copy();
    list->MarkLine(21);
    TWorkProgress progress;
    progress.SetReportHook([&] {
      if (progress.PerMille() >= perMille) progress.Cancel();
    });
    {
      const TWorkProgressScope scope(progress);
      EXPECT_THROW(RunOperation(*list, TOperationId::ExtractMatching, {"[a-z0-9]+@[a-z.]+"}),
                   TWorkCancelled);
    }
    EXPECT_EQ(Lines(*list), lines);
    EXPECT_EQ(list->MarkedLine(), 21);
  }
}

}  // namespace
