/*
 * Turns an input's blocks into text: bytes without a decoder pass through Text unchanged, while
 * UTF-16 goes through Decode, which carries a cut code unit from block to block. The mark and the
 * decoder are set before the first Text, and DecodeAhead comes before Next. Once m_ahead exists,
 * Decode runs through it and changes the counters and the zero position there.
 */
#include "files/text_reader.h"

#include "files/encoding_judge.h"

namespace vellumtrim {

TTextReader::TTextReader(int fd, std::size_t blockBytes, const TBlockReadOptions& options)
    : m_reader(fd, blockBytes, options), m_blockBytes(blockBytes) {}

std::string_view TTextReader::Text(std::string_view bytes, std::optional<std::size_t> zero) {
  if (m_decoder) {
    if (!m_decoded) m_decoded.emplace(1);
    return {m_decoded->Data(), Decode(bytes, *m_decoded)};
  }
  const std::uint64_t at = m_read;
  m_read += bytes.size();
  if (!m_zeroSeen) {
    const std::size_t found = zero ? *zero : bytes.find('\0');
    m_holdsNoZero = found == std::string_view::npos;
    if (!m_holdsNoZero) {
      m_zeroSeen = true;
      // The block is returned whole, zero included. With a 3-byte mark set aside and a zero at
      // index 4 of the first block, this is 7.
      m_zeroAt = at + found;
    }
  }
  return bytes;
}

std::size_t TTextReader::Decode(std::string_view block, THugeBuffer& text) {
  std::uint64_t at = m_read;
  m_read += block.size();
  // After the zero, later blocks still count in m_read but give no text.
  if (m_zeroSeen || block.empty()) return 0;
  // Room for the code unit cut by the block before, the rest and the 0 byte.
  text.Grow(TTranscoder::DecodedBytesMost(2) + TTranscoder::DecodedBytesMost(block.size()) + 1);
  char* out = text.Data();
  if (m_odd) {
    // The code unit cut by the block before goes first, on its own: the rest of this block
    // then starts at a code unit, and nothing is copied.
    const char unit[2] = {*m_odd, block.front()};
    m_odd.reset();
    block.remove_prefix(1);
    ++at;
    if (unit[0] == '\0' && unit[1] == '\0') {
      m_zeroSeen = true;
      // If the held byte stood at 100, this block began at 101 and at is now 102, so the unit
      // began at 100.
      m_zeroAt = at - 2;
      *out++ = '\0';
      return static_cast<std::size_t>(out - text.Data());
    }
    out += m_decoder->Decode(std::string_view(unit, 2), out);
  }
  // The search needs a block that starts on a code unit, hence the cut unit is dealt with first.
  const std::size_t zero = FindZeroUnit(block);
  if (zero != std::string_view::npos) {
    m_zeroSeen = true;
    m_zeroAt = at + zero;
    block = block.substr(0, zero);
  } else if (block.size() % 2 != 0) {
    // Of 5 bytes, 4 are decoded now and the last waits for the next block.
    m_odd = block.back();
    block.remove_suffix(1);
  }
  out += m_decoder->Decode(block, out);
  if (m_zeroSeen) *out++ = '\0';
  return static_cast<std::size_t>(out - text.Data());
}

void TTextReader::DecodeAhead(bool ended) {
  if (!m_decoder || ended || !m_reader.RegularFile() || m_read < m_blockBytes) return;
  m_ahead.emplace(
      m_reader, [this](std::string_view block, THugeBuffer& text) { return Decode(block, text); });
}

std::optional<std::string_view> TTextReader::Next() {
  m_holdsNoZero = false;
  if (m_ahead) return m_ahead->Next();
  const std::string_view block = m_reader.Next();
  // Only an empty block means the end; a block may also decode to empty text, which is still
  // returned.
  if (block.empty()) return std::nullopt;
  return Text(block, m_reader.FirstZero());
}

}  // namespace vellumtrim
