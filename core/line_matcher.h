#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vellumtrim {

// What a filter looks for in a line: a text byte for byte, a text in any case, a regular
// expression (pattern_matcher.h). Filters ask it line by line, or hand it a whole block of
// lines to search at once (matching_lines.h), which is what makes them fast.
//
// A matcher is used by one thread at a time: some keep scratch memory for their searches.
class TLineMatcher {
 public:
  virtual ~TLineMatcher() = default;

  // Whether the line, which holds no line end, holds a match.
  virtual bool Matches(std::string_view line) const = 0;

  // Which blocks Find may be given, so that the leftmost hit in a block lies at or before
  // every match of every line in it, at the same place: a text search does not care what
  // lies between the lines, a pattern (which may look at "^" or "$") needs line ends there,
  // and a pattern that looks around itself cannot search blocks at all.
  enum class TBlocks { None, LineEndsBetween, AnyBytesBetween };
  virtual TBlocks SearchesBlocks() const noexcept = 0;

  struct THit {
    std::size_t at = std::string_view::npos;  // npos: no hit
    std::size_t length = 0;
  };
  // The leftmost hit in a block of lines. A hit that lies within one line is a match of that
  // line; one that runs past its end may still hide a shorter match of it.
  virtual THit Find(std::string_view block) const = 0;

  // Learns which of its bytes are rare from a sample of the text it will search, so that
  // Find filters on those. Optional: without it a fixed guess is used.
  virtual void RankBytesBy(std::string_view sample) const { (void)sample; }

  // A matcher that finds what this one finds, with the bytes it has learnt, for another
  // thread to search with while this one searches too: a matcher may keep state of its own
  // while it searches. Nothing where none is to be had; the search then stays on one thread.
  virtual std::unique_ptr<TLineMatcher> Twin() const { return nullptr; }
};

// How to fold the case of a byte of a single-byte encoding: each byte's folded form. Made by
// text/ from the encoding's own case mapping.
using TByteFold = std::array<unsigned char, 256>;

// The marker byte for byte. Not empty.
std::unique_ptr<TLineMatcher> MarkerMatcher(std::string marker);
// The marker in any case of a single-byte encoding: the bytes that fold alike match. Not empty.
std::unique_ptr<TLineMatcher> FoldedMarkerMatcher(std::string marker, const TByteFold& fold);

}  // namespace vellumtrim
