#include "files/line_stream.h"

#include <cstring>
#include <string_view>

#include "files/block_reader.h"
#include "files/huge_buffer.h"
#include "files/line_splitter.h"
#include "files/write_behind.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kOutputBytes = std::size_t{1} << 20;

// Writes the lines that come out of a chain, each followed by CR LF, through two buffers:
// one is written behind while the other fills. While a stage may still fail the buffer
// grows instead, so that a failed run has written nothing.
class TCrLfWriter final : public TLineSink {
 public:
  explicit TCrLfWriter(TByteWriter& out) : m_behind(out) {}

  void HoldWhileMayFail(const TLineChain& chain) noexcept { m_chain = &chain; }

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
  }

  void TakeCrLfLines(std::string_view lines) override {
    if (lines.size() > Filling().Size() - m_used) MakeRoom(lines.size());
    std::memcpy(Filling().Data() + m_used, lines.data(), lines.size());
    m_used += lines.size();
  }

  // Writes what is held and waits for it; false when any write fell short.
  bool Flush() {
    Write();
    return m_behind.Wait();
  }

 private:
  THugeBuffer& Filling() noexcept { return m_buffers[m_filling]; }

  void MakeRoom(std::size_t length) {
    if (m_chain == nullptr || !m_chain->MayStillFail()) {
      Write();
      if (length <= Filling().Size()) return;
    }
    Filling().Grow(m_used + length);
  }

  void Write() {
    if (m_used == 0) return;
    m_behind.Write({Filling().Data(), m_used});
    m_filling ^= 1;
    m_used = 0;
  }

  THugeBuffer m_buffers[2]{THugeBuffer(kOutputBytes), THugeBuffer(kOutputBytes)};
  std::size_t m_filling = 0;
  std::size_t m_used = 0;
  TWriteBehind m_behind;  // after the buffers, so that it stops writing before they go
  const TLineChain* m_chain = nullptr;
};

}  // namespace

bool TStreamedLines::WriteTo(TByteWriter& out) {
  m_started = true;
  TCrLfWriter writer(out);
  TLineChain chain(writer);
  m_addOperations(chain);
  writer.HoldWhileMayFail(chain);
  TBlockReader reader(m_inputFd, m_blockBytes);
  TLineSplitter splitter(chain);
  for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
    if (!splitter.Take(block)) break;
  }
  splitter.Finish();
  return writer.Flush();
}

}  // namespace vellumtrim
