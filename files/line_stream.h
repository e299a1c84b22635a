#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "core/line_chain.h"
#include "files/encoding_judge.h"
#include "files/line_file.h"

namespace vellumtrim {

class TTranscodingWriter;

inline constexpr std::size_t kStreamBlockBytes = std::size_t{1} << 20;
// How much of its start a stream judges the input's line breaks by, and the encoding of an
// input that is no regular file.
inline constexpr std::size_t kJudgedBytes = std::size_t{1} << 20;
// How much of the text a stream holds in memory while it cannot yet write it (while an
// operation may still fail, or while it is told to hold it all); the rest waits in a
// temporary file.
inline constexpr std::size_t kHeldInMemoryBytes = std::size_t{16} << 20;

// A stream's text ended at a 0 byte (a 0 code unit of UTF-16) before its input did; what()
// tells the offset, the bytes after it and whether the input looks like UTF-16. Those after
// it are not known (none) for a pipe or a device, which is not read on: it may never end.
class EZeroByteError : public Exception {
 public:
  EZeroByteError(std::uint64_t offset, std::optional<std::uint64_t> bytesAfter,
                 bool looksLikeUtf16);
};

// The text of a save made from an input file as it streams by: its lines, split as a line
// file is loaded (line_splitter.h), run through a chain of operations, each line that comes
// out written with CR LF (or the form's break). The input is read once, from its current offset, in
// blocks of a fixed size; memory stays within a few blocks whatever the file's size, but for a line
// longer than a block, which is held whole. Lines that must wait (see Start) take at most
// kHeldInMemoryBytes of memory and wait in a temporary file beyond that. A read error is an error
// (EReadError, from Start and WriteTo), never the end of the input.
class TStreamedLines final : public TSaveText {
 public:
  // What a stream finds out about its input, and how it writes, before the chain is made.
  struct TForm {
    // How the input's bytes are read (TLoadOptions::form): none, as judged. A regular file is
    // judged whole, read once before the run; anything else by its first kJudgedBytes, or all
    // of it when it is shorter, however many reads that takes. A byte order mark at the start
    // of the input is not part of the first line, and is written at the start of the output.
    std::optional<TByteForm> form = TByteForm::SingleByte;
    // Converts UTF-16 input to UTF-8 lines, and the lines back.
    TMakeTranscoder transcoder;
    // The break written after each line; none: the break the input's lines end with, as
    // TLineBreakJudge finds it in the whole of a regular file (read once more before the
    // run), or in the first kJudgedBytes of anything else.
    std::optional<TLineBreak> lineBreak = TLineBreak::CrLf;
    // Take the lines before a 0 byte that ends the text early and write them, as the window
    // loads them, instead of failing with EZeroByteError.
    bool stopAtZero = false;
    // Read the input to its end before the first line is written, so that a read error leaves
    // nothing written.
    bool holdToTheEnd = false;
  };
  // The chain is made once the start of the input has been read, knowing what it showed.
  using TAddOperations = std::function<void(TLineChain&, const TLoadedForm&)>;
  TStreamedLines(int inputFd, TAddOperations addOperations, const TForm& form,
                 bool readsTheFileItReplaces = false, std::size_t blockBytes = kStreamBlockBytes);

  // addOperations puts the stages into a fresh chain. readsTheFileItReplaces says that the
  // input is the file the save replaces. blockBytes is the size of each read; values other
  // than the default are for tests.
  TStreamedLines(int inputFd, std::function<void(TLineChain&)> addOperations,
                 bool readsTheFileItReplaces = false, std::size_t blockBytes = kStreamBlockBytes);
  ~TStreamedLines();

  // Reads on, holding the lines that come out, until no operation can fail any more, which
  // is mostly after the first line, or to the end of the input: the chain's errors come
  // from here, before anything is opened for writing. Throws EOutOfResources "Out of
  // memory" when the lines cannot be held. After an error the text is spent.
  void Start();

  // Start, if that has not been done, then streams the rest of the input to its end, or
  // to the 0 byte that ends its text, writing the lines. Stops reading after a write that
  // fell short. A 0 byte before the input's end throws EZeroByteError, unless the form says
  // stopAtZero. Before anything is written when the byte is in the first kJudgedBytes, or the
  // input is a regular file and either its encoding is judged or out does not drop all on
  // failure (TByteWriter::DropsAllOnFailure, which is then spared a read of the whole file
  // before the run); else once the stream comes to it.
  bool WriteTo(TByteWriter& out) override;

  bool ReadsTheFileItReplaces() const noexcept override { return m_readsTheFileItReplaces; }

 private:
  struct TFlow;

  int m_inputFd;
  TAddOperations m_addOperations;
  TForm m_form;
  bool m_readsTheFileItReplaces;
  std::size_t m_blockBytes;
  TByteForm m_byteForm = TByteForm::SingleByte;  // as read, once Start has judged
  std::unique_ptr<TTranscodingWriter> m_transcoding;
  std::unique_ptr<TFlow> m_flow;
};

}  // namespace vellumtrim
