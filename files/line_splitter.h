#pragma once

#include <cstdint>
#include <string_view>

#include "core/line_chain.h"
#include "files/open_line.h"

namespace vellumtrim {

// Splits a text that comes in blocks into lines by the line file's rules and hands them to
// a chain: CR LF, a lone CR and a lone LF each end a line, the text ends at the first 0
// byte, and text after the last line end forms a last line. A line may cross any number of
// blocks, and a CR that ends one block ends its line even when an LF starts the next.
// A line that crosses blocks is copied, and held whole, once, however long it is, as long as
// the process may take the memory (open_line.h): else Take throws ELongLineError.
//
// When the chain starts with a filter whose matcher searches blocks, its hits are searched
// for over whole blocks and only the lines around them are taken apart. When the chain
// has no stages, runs of lines that end in CR LF go on whole.
class TLineSplitter final {
 public:
  explicit TLineSplitter(TLineChain& chain) : m_chain(chain) {}

  // The next block of the text. False once the text has ended at a 0 byte: what follows is
  // of no use. Throws what the chain throws. holdsNoZero tells that the caller has looked
  // and the block holds no 0 byte, which is then not looked for again.
  bool Take(std::string_view block, bool holdsNoZero = false);

  // The input has ended: hands on the last line and finishes the chain.
  void Finish();

  // The start of the line that goes on past the blocks taken so far.
  std::string_view OpenLine() const noexcept { return m_open.View(); }

 private:
  bool TakeLines(const char* p, const char* end);
  class TBlockLines;
  bool TakeLinesByFilter(const char* p, const char* end, const TLineChain::TLeadingFilter& filter,
                         bool holdsNoZero);
  void PushWholeLines(const char* p, const char* lineStart);
  bool TakeUnchangedLines(const char* p, const char* end);
  const char* AfterLineEnd(const char* lineEnd, const char* end) noexcept;

  // Where `at`, in the block being taken, stands in the whole text.
  std::uint64_t TextOffset(const char* at) const noexcept {
    return m_blockOffset + static_cast<std::uint64_t>(at - m_block);
  }

  TLineChain& m_chain;
  TOpenLine m_open;  // the start of a line that goes on in the next block
  const char* m_block = nullptr;
  std::uint64_t m_blockOffset = 0;  // of the block being taken, in the text
  std::uint64_t m_taken = 0;        // the bytes of the text taken so far
  bool m_skipLf = false;  // the last block ended in CR: an LF starting this one is its pair
  bool m_ended = false;
  bool m_rankedBytes = false;  // the filter has learnt its rare bytes from the first block
};

}  // namespace vellumtrim
