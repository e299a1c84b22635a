#include "files/line_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_primitives.h"
#include "files/block_reader.h"
#include "files/held_text.h"
#include "files/huge_buffer.h"
#include "files/line_splitter.h"
#include "files/text_form.h"
#include "files/write_behind.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kOutputBytes = std::size_t{1} << 20;

// Writes the lines that come out of a chain, each followed by its break, through two buffers:
// one is written behind while the other fills. Until it is given somewhere to write, and
// while a stage may still fail, the buffer grows instead, so that a failed run writes
// nothing; past kHeldInMemoryBytes what is held goes on into a temporary file.
class TLineWriter final : public TLineSink {
 public:
  // The break after each line, and bytes that go before the first line.
  void SetForm(std::string_view lineBreak, std::string_view front) {
    m_lineBreak = lineBreak;
    if (!front.empty()) TakeBytes(front);
  }
  void HoldWhileMayFail(const TLineChain& chain) noexcept { m_chain = &chain; }
  void WriteTo(TByteWriter& out) { m_behind.emplace(out); }

  bool HasLines() const noexcept { return m_hasLines; }
  bool Failed() { return m_behind && m_behind->Failed(); }

  void Take(const TLinePieces& line) override {
    std::size_t length = m_lineBreak.size();
    for (int i = 0; i < line.count; ++i) length += line.part[i].size();
    if (length > Filling().Size() - m_used) MakeRoom(length);
    char* out = Filling().Data() + m_used;
    for (int i = 0; i < line.count; ++i) {
      if (line.part[i].empty()) continue;  // an empty view may have no data at all
      std::memcpy(out, line.part[i].data(), line.part[i].size());
      out += line.part[i].size();
    }
    std::memcpy(out, m_lineBreak.data(), m_lineBreak.size());
    m_used += length;
    m_hasLines = true;
  }

  void TakeCrLfLines(std::string_view lines) override {
    if (m_lineBreak == "\r\n") {
      TakeBytes(lines);
    } else {
      // The lines hold no CR but those of their CR LF ends.
      while (!lines.empty()) {
        const std::size_t cr = lines.find('\r');
        Take(Join(lines.substr(0, cr)));
        lines.remove_prefix(cr + 2);
      }
    }
    m_hasLines = true;
  }

  // Waits for the piece being written and writes no more: what is written to must not be
  // written to once an error leaves the text.
  void StopWriting() noexcept { m_behind.reset(); }

  void TakeBytes(std::string_view bytes) {
    if (bytes.size() > Filling().Size() - m_used) MakeRoom(bytes.size());
    std::memcpy(Filling().Data() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
  }

  static TLinePieces Join(std::string_view line) {
    TLinePieces pieces;
    if (!line.empty()) pieces.part[pieces.count++] = line;
    return pieces;
  }

  // Writes what is held and waits for it; false when any write fell short.
  bool Flush() {
    Write();
    return m_behind->Wait();
  }

 private:
  THugeBuffer& Filling() noexcept { return m_buffers[m_filling]; }

  void MakeRoom(std::size_t length) {
    if (m_behind && !m_chain->MayStillFail()) {
      Write();
      if (length <= Filling().Size()) return;
    } else if (m_used + length > kHeldInMemoryBytes) {
      m_held.Append({Filling().Data(), m_used});
      m_used = 0;
      if (length <= Filling().Size()) return;
    }
    Filling().Grow(m_used + length);
  }

  void Write() {
    if (!m_held.Empty()) WriteHeld();
    if (m_used == 0) return;
    HandOver();
  }

  void HandOver() {
    m_behind->Write({Filling().Data(), m_used});
    m_filling ^= 1;
    m_used = 0;
  }

  // What went into the temporary file comes first, in pieces of the buffers' first size.
  void WriteHeld() {
    m_held.Append({Filling().Data(), m_used});
    m_used = 0;
    while ((m_used = m_held.ReadBack(Filling().Data(), kOutputBytes)) != 0) HandOver();
    m_held.Clear();
  }

  THugeBuffer m_buffers[2]{THugeBuffer(kOutputBytes), THugeBuffer(kOutputBytes)};
  std::size_t m_filling = 0;
  std::size_t m_used = 0;
  bool m_hasLines = false;
  const TLineChain* m_chain = nullptr;
  std::string_view m_lineBreak = "\r\n";
  THeldText m_held;
  std::optional<TWriteBehind> m_behind;  // after the buffers: it stops writing before they go
};

}  // namespace

// The parts of a stream, in the order they are made and the reverse of their ending.
struct TStreamedLines::TFlow {
  TFlow(int fd, std::size_t blockBytes) : reader(fd, blockBytes) {}

  TBlockReader reader;
  TLineWriter writer;
  TLineChain chain{writer};
  TLineSplitter splitter{chain};
  bool ended = false;

  // Reads on until done() or the end of the input.
  template <typename Done>
  void Pump(Done done) {
    while (!ended && !done()) {
      const std::string_view block = reader.Next();
      if (block.empty() || !splitter.Take(block)) {
        ended = true;
        splitter.Finish();
      }
    }
  }
};

TStreamedLines::TStreamedLines(int inputFd, std::function<void(TLineChain&)> addOperations,
                               bool readsTheFileItReplaces, std::size_t blockBytes)
    : TStreamedLines(
          inputFd,
          [add = std::move(addOperations)](TLineChain& chain, const TLoadedForm&) { add(chain); },
          TForm{}, readsTheFileItReplaces, blockBytes) {}

TStreamedLines::TStreamedLines(int inputFd, TAddOperations addOperations, const TForm& form,
                               bool readsTheFileItReplaces, std::size_t blockBytes)
    : m_inputFd(inputFd),
      m_addOperations(std::move(addOperations)),
      m_form(form),
      m_readsTheFileItReplaces(readsTheFileItReplaces),
      m_blockBytes(blockBytes) {}

TStreamedLines::~TStreamedLines() = default;

void TStreamedLines::Start() {
  if (m_flow) return;
  // What is left of a regular file, n bytes, holds at most n lines: a delete-every that could
  // only fail past them need not have its lines held. Asked before the reading starts; a file
  // of the kernel's, whose size says 0, tells nothing.
  std::optional<int64_t> mostLines;
  struct stat status {};
  const off_t at = lseek(m_inputFd, 0, SEEK_CUR);
  if (fstat(m_inputFd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 && at >= 0 &&
      status.st_size >= at) {
    mostLines = status.st_size - at;
  }
  m_flow = std::make_unique<TFlow>(m_inputFd, m_blockBytes);
  TFlow& flow = *m_flow;
  // The start of the input shows its form; the chain is made knowing it.
  std::string_view first = flow.reader.Next();
  bool ended = first.empty();
  // A pipe gives what its writer has written so far, a few bytes perhaps: the start is gathered
  // from as many reads as it takes, up to the text's end at a 0 byte.
  const std::size_t wanted = m_form.judgeEncoding || m_form.keepLineBreaks ? kJudgedBytes
                             : m_form.setByteOrderMarkAside ? kUtf8ByteOrderMark.size()
                                                            : 0;
  std::string gathered;
  if (!ended && first.size() < wanted && UpToZero(first).size() == first.size()) {
    gathered.assign(first);
    while (gathered.size() < wanted) {
      const std::string_view block = flow.reader.Next();
      if (block.empty()) {
        ended = true;
        break;
      }
      gathered.append(block);
      if (UpToZero(block).size() < block.size()) break;
    }
    first = gathered;
  }
  const std::string_view text = UpToZero(first);
  std::string_view judged = text.substr(0, kJudgedBytes);
  // Whether the text may go on past what is judged: a sequence or a CR LF may be cut there.
  const bool more = judged.size() < text.size() || (text.size() == first.size() && !ended);
  TLoadedForm form;
  form.byteOrderMark = m_form.setByteOrderMarkAside && first.starts_with(kUtf8ByteOrderMark);
  form.utf8 = m_form.judgeEncoding && LooksLikeUtf8(judged, more);
  if (more && judged.ends_with('\r')) judged.remove_suffix(1);
  if (m_form.keepLineBreaks) form.lineBreak = CountLineBreaks(judged).Most();
  if (form.byteOrderMark) first.remove_prefix(kUtf8ByteOrderMark.size());
  m_addOperations(flow.chain, form);
  if (mostLines) flow.chain.SetMostLines(*mostLines);
  flow.writer.SetForm(LineBreakBytes(form.lineBreak),
                      form.byteOrderMark ? kUtf8ByteOrderMark : std::string_view());
  flow.writer.HoldWhileMayFail(flow.chain);
  const bool zeroSeen = !first.empty() && !flow.splitter.Take(first);
  if (ended || zeroSeen) {
    flow.ended = true;
    flow.splitter.Finish();
  }
  // Once a line has come out, every stage has had one: only "delete every N-th" may still
  // fail on a later one.
  flow.Pump([&flow, this] {
    return !m_form.holdToTheEnd && flow.writer.HasLines() && !flow.chain.MayStillFail();
  });
}

bool TStreamedLines::WriteTo(TByteWriter& out) {
  Start();
  TFlow& flow = *m_flow;
  flow.writer.WriteTo(out);
  try {
    // No operation can fail any more: after a write that fell short, the rest is of no use.
    flow.Pump([&flow] { return flow.writer.Failed(); });
    const bool written = flow.writer.Flush();
    flow.writer.StopWriting();
    return written;
  } catch (...) {
    flow.writer.StopWriting();
    throw;
  }
}

}  // namespace vellumtrim
