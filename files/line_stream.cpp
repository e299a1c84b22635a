#include "files/line_stream.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "files/block_reader.h"
#include "files/huge_buffer.h"
#include "files/line_splitter.h"
#include "files/write_behind.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kOutputBytes = std::size_t{1} << 20;

// Writes the lines that come out of a chain, each followed by CR LF, through two buffers:
// one is written behind while the other fills. Until it is given somewhere to write, and
// while a stage may still fail, the buffer grows instead, so that a failed run writes
// nothing.
class TCrLfWriter final : public TLineSink {
 public:
  void HoldWhileMayFail(const TLineChain& chain) noexcept { m_chain = &chain; }
  void WriteTo(TByteWriter& out) { m_behind.emplace(out); }

  bool HasLines() const noexcept { return m_hasLines; }
  bool Failed() { return m_behind && m_behind->Failed(); }

  void Take(const TLinePieces& line) override {
    std::size_t length = 2;
    for (int i = 0; i < line.count; ++i) length += line.part[i].size();
    if (length > Filling().Size() - m_used) MakeRoom(length);
    char* out = Filling().Data() + m_used;
    for (int i = 0; i < line.count; ++i) {
      if (line.part[i].empty()) continue;  // an empty view may have no data at all
      std::memcpy(out, line.part[i].data(), line.part[i].size());
      out += line.part[i].size();
    }
    out[0] = '\r';
    out[1] = '\n';
    m_used += length;
    m_hasLines = true;
  }

  void TakeCrLfLines(std::string_view lines) override {
    if (lines.size() > Filling().Size() - m_used) MakeRoom(lines.size());
    std::memcpy(Filling().Data() + m_used, lines.data(), lines.size());
    m_used += lines.size();
    m_hasLines = true;
  }

  // Waits for the piece being written and writes no more: what is written to must not be
  // written to once an error leaves the text.
  void StopWriting() noexcept { m_behind.reset(); }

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
    }
    Filling().Grow(m_used + length);
  }

  void Write() {
    if (m_used == 0) return;
    m_behind->Write({Filling().Data(), m_used});
    m_filling ^= 1;
    m_used = 0;
  }

  THugeBuffer m_buffers[2]{THugeBuffer(kOutputBytes), THugeBuffer(kOutputBytes)};
  std::size_t m_filling = 0;
  std::size_t m_used = 0;
  bool m_hasLines = false;
  const TLineChain* m_chain = nullptr;
  std::optional<TWriteBehind> m_behind;  // after the buffers: it stops writing before they go
};

}  // namespace

// The parts of a stream, in the order they are made and the reverse of their ending.
struct TStreamedLines::TFlow {
  TFlow(int fd, std::size_t blockBytes) : reader(fd, blockBytes) {}

  TBlockReader reader;
  TCrLfWriter writer;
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
    : m_inputFd(inputFd),
      m_addOperations(std::move(addOperations)),
      m_readsTheFileItReplaces(readsTheFileItReplaces),
      m_blockBytes(blockBytes) {}

TStreamedLines::~TStreamedLines() = default;

void TStreamedLines::Start() {
  if (m_flow) return;
  m_flow = std::make_unique<TFlow>(m_inputFd, m_blockBytes);
  TFlow& flow = *m_flow;
  m_addOperations(flow.chain);
  flow.writer.HoldWhileMayFail(flow.chain);
  // Once a line has come out, every stage has had one: only "delete every N-th" may still
  // fail on a later one.
  flow.Pump([&flow] { return flow.writer.HasLines() && !flow.chain.MayStillFail(); });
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
