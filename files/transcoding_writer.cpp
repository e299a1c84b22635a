#include "files/transcoding_writer.h"

#include <utility>

namespace vellumtrim {

TTranscodingWriter::TTranscodingWriter(TByteWriter& target, std::unique_ptr<TTranscoder> transcoder)
    : m_target(target), m_transcoder(std::move(transcoder)), m_behind(target) {}

namespace {

// A long piece (a huge line, written from where it is held) is converted a part at a time,
// so that its conversion is never held whole; more than a buffer of the writers holds.
constexpr std::size_t kPartBytes = std::size_t{8} << 20;

// The length of the first part of bytes: all of them, or up to a character's start near
// kPartBytes.
std::size_t PartOf(std::string_view bytes) {
  if (bytes.size() <= kPartBytes) return bytes.size();
  std::size_t part = kPartBytes;
  while (part > kPartBytes - 4 && (static_cast<unsigned char>(bytes[part]) & 0xC0) == 0x80) --part;
  return part;
}

}  // namespace

bool TTranscodingWriter::Write(std::string_view bytes) {
  do {
    if (m_behind.Failed()) return false;
    const std::size_t part = PartOf(bytes);
    THugeBuffer& converted = m_converted[m_filling];
    converted.Grow(TTranscoder::EncodedBytesMost(part));
    const std::size_t written = m_transcoder->Encode(bytes.substr(0, part), converted.Data());
    // Waits for the other buffer to be written, so that it may be filled next.
    m_behind.Write({converted.Data(), written});
    m_filling ^= 1;
    bytes.remove_prefix(part);
  } while (!bytes.empty());
  return !m_behind.Failed();
}

bool TTranscodingWriter::Finish() { return m_behind.Wait(); }

}  // namespace vellumtrim
