#include "files/transcoding_writer.h"

#include <utility>

namespace vellumtrim {

TTranscodingWriter::TTranscodingWriter(TByteWriter& target, std::unique_ptr<TTranscoder> transcoder)
    : m_target(target), m_transcoder(std::move(transcoder)), m_behind(target) {}

bool TTranscodingWriter::Write(std::string_view bytes) {
  if (m_behind.Failed()) return false;
  std::string& converted = m_converted[m_filling];
  converted.clear();
  m_transcoder->Encode(bytes, converted);
  // Waits for the other buffer to be written, so that it may be filled next.
  m_behind.Write(converted);
  m_filling ^= 1;
  return !m_behind.Failed();
}

bool TTranscodingWriter::Finish() { return m_behind.Wait(); }

}  // namespace vellumtrim
