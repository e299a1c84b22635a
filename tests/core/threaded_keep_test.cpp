// A filter over a long list shares its work out among threads: the list ends as one thread's
// search leaves it, whatever the matcher, held as loaded, as a copy of loaded lines or of
// records, with the mark following its line, and a cancel part way leaves the lines not yet
// looked at; a count of the lines that match finds as many, or weighs them as told.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/line_matcher.h"
#include "core/pattern_matcher.h"
#include "core/work_progress.h"

using namespace vellumtrim;

namespace {

// More lines than a list needs to be searched on threads, of mixed ends, a few empty.
std::vector<std::string> LongLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < (1 << 20) + 12345; ++i) {
    if (i % 997 == 996) {
      lines.emplace_back();
      continue;
    }
    lines.push_back((i % 5 == 0 ? "Line " : "line ") + std::to_string(i) +
                    std::string(static_cast<std::size_t>(i % 13), 'x'));
  }
  return lines;
}

void Load(TLineList& list, const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i % 3 == 0 ? "\n" : "\r\n");
  TLineList::TBlockLoader loader = list.BeginReplaceAll(text.size());
  std::memcpy(loader.Data(), text.data(), text.size());
  std::size_t at = 0;
  for (const std::string& line : lines) {
    loader.Append(std::string_view(loader.Data() + at, line.size()));
    at += line.size() + (text[at + line.size()] == '\n' ? 1 : 2);
  }
}

TByteFold AsciiFold() {
  TByteFold fold;
  for (std::size_t b = 0; b < 256; ++b) {
    fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  return fold;
}

struct TFilterCase {
  const char* name;
  std::function<std::unique_ptr<TLineMatcher>()> matcher;
  std::function<bool(const std::string&)> matches;
};

const TByteFold kFold = AsciiFold();

const TFilterCase kFilters[] = {
    {"marker", [] { return MarkerMatcher("7x"); },
     [](const std::string& l) { return l.find("7x") != std::string::npos; }},
    {"marker_in_no_line", [] { return MarkerMatcher("From:"); },
     [](const std::string&) { return false; }},
    {"marker_in_every_line", [] { return MarkerMatcher("ine "); },
     [](const std::string& l) { return !l.empty(); }},
    {"any_case", [] { return FoldedMarkerMatcher("line 99", kFold); },
     [](const std::string& l) { return l.find("ine 99") == 1; }},
    {"pattern", [] { return PatternMatcher("^line [0-9]*3x{4}$", {}); },
     [](const std::string& l) {
       return l.starts_with("line ") && l.size() > 4 && l.ends_with("3xxxx") &&
              l.find_first_not_of("0123456789", 5) == l.size() - 4;
     }},
};

class ThreadedKeepTest : public testing::TestWithParam<TFilterCase> {};

// How the list filtered holds its lines: as loaded, or a copy of a list held so or as records
// (each line's text stored by itself).
enum class THeld { Loaded, CopyOfLoaded, CopyOfRecords };

TEST_P(ThreadedKeepTest, GivesWhatOneThreadGives) {
  static const std::vector<std::string> lines = LongLines();
  static const std::vector<std::string_view> views(lines.begin(), lines.end());
  for (const bool inverted : {false, true}) {
    for (const THeld held : {THeld::Loaded, THeld::CopyOfLoaded, THeld::CopyOfRecords}) {
      const bool copy = held != THeld::Loaded;
      SCOPED_TRACE(std::string(inverted ? "inverted" : "kept") + ", held " +
                   std::to_string(static_cast<int>(held)));
      auto loaded = std::make_unique<TLineList>();
      if (held == THeld::CopyOfRecords) {
        loaded->ReplaceAll(views);
      } else {
        Load(*loaded, lines);
      }
      std::unique_ptr<TLineList> copied = copy ? loaded->Copy() : nullptr;
      TLineList& list = copy ? *copied : *loaded;
      const int32_t marked = static_cast<int32_t>(lines.size() * 3 / 4);
      list.MarkLine(marked);
      list.KeepLinesMatching(*GetParam().matcher(), inverted);
      std::vector<std::string> expected;
      int32_t expectedMark = TLineList::kNoLine;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (GetParam().matches(lines[i]) == inverted) continue;
        if (static_cast<int32_t>(i) == marked) expectedMark = static_cast<int32_t>(expected.size());
        expected.push_back(lines[i]);
      }
      ASSERT_EQ(list.LineCount(), static_cast<int32_t>(expected.size()));
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(list.LineAt(static_cast<int32_t>(i)), expected[i]) << i;
      }
      EXPECT_EQ(list.MarkedLine(), expectedMark);
      if (copy && !expected.empty()) {
        // The copy holds the text of each line it kept: with the list it was copied from gone,
        // its lines but one go, and that one still reads as it was.
        loaded.reset();
        list.KeepLines([](int32_t index, std::string_view) { return index == 0; });
        EXPECT_EQ(list.LineAt(0), expected[0]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ThreadedKeepTest, testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

// Short random lines of a few letters, so that markers and patterns hit often, across the
// lines' ends too, and the parts, the reports' worth of lines and the runs of records end
// anywhere: each filter gives the lines that its matcher, asked line by line, gives.
TEST(ThreadedKeepRandomTest, GivesWhatTheLinesAskedOneByOneGive) {
  std::mt19937 random(30);
  std::vector<std::string> lines((1 << 20) + 777);
  for (std::string& line : lines) {
    line.resize(random() % 8);
    for (char& c : line) c = "ab c"[random() % 4];
  }
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  TLineList loaded;
  Load(loaded, lines);
  TLineList records;
  records.ReplaceAll(views);
  std::vector<std::function<std::unique_ptr<TLineMatcher>()>> matchers = {
      [] { return MarkerMatcher("ab"); }, [] { return MarkerMatcher("c a"); },
      [] { return FoldedMarkerMatcher("BA", kFold); }};
  // Searched in blocks with line ends between the lines, and (looking behind) line by line.
  for (const char* pattern : {"^a", "b$", "^$", "(ab|ba)", "a.*b", "^.{3}$", "(?<=a)b"}) {
    matchers.push_back([pattern] { return PatternMatcher(pattern, {}); });
  }
  for (const auto& matcher : matchers) {
    std::vector<char> matches(lines.size());
    const std::unique_ptr<TLineMatcher> alone = matcher();
    for (std::size_t i = 0; i < lines.size(); ++i) matches[i] = alone->Matches(lines[i]);
    // A count of the lines that match, on threads as the filter searches, finds as many.
    const auto expected = static_cast<std::size_t>(std::count(matches.begin(), matches.end(), 1));
    // Weighed, each counts for what the weight gives it.
    std::size_t weighed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (matches[i]) weighed += lines[i].size() % 3;
    }
    const TLineList::TLineWeight weight = [](std::string_view line) { return line.size() % 3; };
    for (const TLineList* source : {&loaded, &records}) {
      TLineList::TMatchCount count;
      EXPECT_TRUE(source->CountLinesMatching(*matcher(), count));
      EXPECT_EQ(count.matched.load(), expected);
      EXPECT_EQ(count.searched.load(), lines.size());
      TLineList::TMatchCount weighedCount;
      EXPECT_TRUE(source->CountLinesMatching(*matcher(), weighedCount, weight));
      EXPECT_EQ(weighedCount.matched.load(), weighed);
    }
    for (TLineList* source : {&loaded, &records}) {
      for (const bool inverted : {false, true}) {
        SCOPED_TRACE(std::string(source == &loaded ? "loaded" : "records") +
                     (inverted ? ", inverted" : ""));
        const std::unique_ptr<TLineList> copy = source->Copy();
        copy->KeepLinesMatching(*matcher(), inverted);
        int32_t row = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (static_cast<bool>(matches[i]) == inverted) continue;
          ASSERT_LT(row, copy->LineCount()) << "line " << i;
          ASSERT_EQ(copy->LineAt(row), lines[i]) << "line " << i;
          ++row;
        }
        EXPECT_EQ(row, copy->LineCount());
      }
    }
  }
}

// A count told to stop before it starts says so, and counts nothing.
TEST(ThreadedCountTest, StopsWhenTold) {
  static const std::vector<std::string> lines = LongLines();
  TLineList loaded;
  Load(loaded, lines);
  TLineList::TMatchCount count;
  count.stop = true;
  EXPECT_FALSE(loaded.CountLinesMatching(*MarkerMatcher("7x"), count));
  EXPECT_EQ(count.matched.load(), 0U);
}

// Cancelled at its first report past a share of the work, the pass has decided the lines
// before some line and left every line from there on as it was, held as loaded or as a copy;
// the mark follows its line, or goes with it. A copy's pass searches all its parts before it
// decides any line (the first half of its reports): a cancel then leaves every line.
TEST(ThreadedKeepCancelTest, LeavesTheLinesNotYetLookedAt) {
  static const std::vector<std::string> lines = LongLines();
  const struct {
    int perMille;
    int32_t marked;  // line 7 holds "7x", line 8 does not
  } cases[] = {{1, 8}, {550, 7}, {700, 900'000}, {900, 8}};
  for (const auto& [perMille, marked] : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(std::to_string(perMille) + (copy ? ", a copy" : ""));
      TLineList loaded;
      Load(loaded, lines);
      std::unique_ptr<TLineList> copied = copy ? loaded.Copy() : nullptr;
      TLineList& list = copy ? *copied : loaded;
      list.MarkLine(marked);
      TWorkProgress progress;
      progress.SetReportHook([&] {
        if (progress.PerMille() >= perMille) progress.Cancel();
      });
      {
        const TWorkProgressScope scope(progress);
        EXPECT_THROW(list.KeepLinesMatching(*MarkerMatcher("7x"), true), TWorkCancelled);
      }
      // The kept lines, then from the first line not looked at on, all of them.
      std::size_t at = 0;
      int32_t row = 0;
      while (row < list.LineCount()) {
        while (at < lines.size() && lines[at] != list.LineAt(row)) {
          ASSERT_NE(lines[at].find("7x"), std::string::npos) << "line " << at << " went";
          ++at;
        }
        ASSERT_LT(at, lines.size()) << "row " << row << " is no line of the list";
        ++at;
        ++row;
      }
      EXPECT_EQ(at, lines.size());
      if (perMille > 500) {
        EXPECT_LT(list.LineCount(), static_cast<int32_t>(lines.size())) << "nothing was decided";
      }
      if (marked == 7) {
        EXPECT_EQ(list.MarkedLine(), TLineList::kNoLine);
      } else {
        ASSERT_NE(list.MarkedLine(), TLineList::kNoLine);
        EXPECT_EQ(list.LineAt(list.MarkedLine()), lines[static_cast<std::size_t>(marked)]);
      }
    }
  }
}

}  // namespace
