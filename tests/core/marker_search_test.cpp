// The marker search against std::string_view::find, with the marker and look-alikes (its first
// byte alone, its last byte alone) at every offset across the widths tested at once.

#include "core/marker_search.h"

#include <gtest/gtest.h>

#include <string>

using vellumtrim::FindMarker;

namespace {

class MarkerSearchTest : public testing::TestWithParam<const char*> {};

TEST_P(MarkerSearchTest, FindsWhatFindFindsAtEveryOffset) {
  const std::string marker = GetParam();
  // Its first byte alone, its last byte alone, both without the middle, and all of it but
  // the last byte.
  std::string firstOnly = marker.substr(0, 1);
  firstOnly.push_back('_');
  std::string lastOnly = "_";
  lastOnly.push_back(marker.back());
  std::string bothEnds = marker;
  if (bothEnds.size() > 2) bothEnds[1] = '_';
  const std::string lookAlikes[] = {firstOnly, lastOnly, bothEnds,
                                    marker.substr(0, marker.size() - 1)};
  for (std::size_t offset = 0; offset < 100; ++offset) {
    for (const std::string& decoy : lookAlikes) {
      for (std::size_t tail : {0, 1, 35}) {
        std::string without(offset, '.');
        without.append(decoy).append(tail, '.');
        std::string text(offset, '.');
        text.append(decoy).append(marker).append(tail, '.');
        EXPECT_EQ(FindMarker(text, marker), text.find(marker))
            << "offset " << offset << ", decoy '" << decoy << "', tail " << tail;
        EXPECT_EQ(FindMarker(without, marker), without.find(marker)) << "offset " << offset;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Markers, MarkerSearchTest,
                         testing::Values("F", "ab", "aa", "From:", " \xF8\xF2",
                                         "a long marker of more than thirty-two bytes"));

TEST(MarkerSearchTest, NoMarkerIsFoundNowhere) {
  EXPECT_EQ(FindMarker("abc", ""), std::string_view::npos);
  EXPECT_EQ(FindMarker("", "a"), std::string_view::npos);
  EXPECT_EQ(FindMarker("ab", "abc"), std::string_view::npos);
}

}  // namespace
