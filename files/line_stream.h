#pragma once

#include <cstddef>
#include <functional>

#include "core/line_chain.h"
#include "files/line_file.h"

namespace vellumtrim {

inline constexpr std::size_t kStreamBlockBytes = std::size_t{1} << 20;

// The text of a save made from an input file as it streams by: its lines, split as a line
// file is loaded (line_splitter.h), run through a chain of operations, each line that comes
// out written with CR LF. The input is read once, from its current offset, in blocks of a
// fixed size; memory stays within a few blocks whatever the file's size, but for a line
// longer than a block, which is held whole. A read error ends the input, as a short read
// ends a loaded file.
class TStreamedLines final : public TSaveText {
 public:
  // addOperations puts the stages into a fresh chain. readsTheFileItReplaces says that the
  // input is the file the save replaces. blockBytes is the size of each read; values other
  // than the default are for tests.
  TStreamedLines(int inputFd, std::function<void(TLineChain&)> addOperations,
                 bool readsTheFileItReplaces = false,
                 std::size_t blockBytes = kStreamBlockBytes) noexcept
      : m_inputFd(inputFd),
        m_addOperations(std::move(addOperations)),
        m_readsTheFileItReplaces(readsTheFileItReplaces),
        m_blockBytes(blockBytes) {}

  // Streams the input to its end, or to the 0 byte that ends its text. The lines are held
  // back while a stage may still fail, so the chain's errors come before the first byte is
  // written (EOutOfResources "Out of memory" when they cannot be held). After a write that
  // fell short the input is still streamed to its end, as the list would have been run
  // before its save, so that an operation's error is the one reported.
  bool WriteTo(TByteWriter& out) override;

  bool ReadsTheFileItReplaces() const noexcept override { return m_readsTheFileItReplaces; }

  // Whether WriteTo has begun to read the input.
  bool Started() const noexcept { return m_started; }

 private:
  int m_inputFd;
  std::function<void(TLineChain&)> m_addOperations;
  bool m_readsTheFileItReplaces;
  std::size_t m_blockBytes;
  bool m_started = false;
};

}  // namespace vellumtrim
