#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/line_chain.h"

namespace vellumtrim {

// The lines that come out of a chain, each joined from its pieces. Runs of lines that pass
// unchanged in CR LF are split into their lines, unless the chain is to change every line,
// where such a run fails the test.
class TCollectedLines final : public TLineSink {
 public:
  enum class TUnchangedRuns { Taken, Refused };

  explicit TCollectedLines(TUnchangedRuns runs = TUnchangedRuns::Taken) : m_runs(runs) {}

  void Take(const TLinePieces& line) override {
    std::string whole;
    for (int i = 0; i < line.count; ++i) whole.append(line.part[i]);
    lines.push_back(whole);
  }
  void TakeCrLfLines(std::string_view text) override {
    if (m_runs == TUnchangedRuns::Refused) FAIL() << "the chain changes lines";
    while (!text.empty()) {
      const std::size_t end = text.find("\r\n");
      lines.emplace_back(text.substr(0, end));
      text.remove_prefix(end + 2);
    }
  }

  std::vector<std::string> lines;

 private:
  TUnchangedRuns m_runs;
};

}  // namespace vellumtrim
