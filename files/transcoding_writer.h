#pragma once

#include <memory>
#include <string_view>

#include "files/huge_buffer.h"
#include "files/line_file.h"
#include "files/transcoder.h"
#include "files/write_behind.h"

namespace vellumtrim {

// Writes UTF-8 on to another writer in UTF-16, piece by piece: the pieces must be whole
// characters. A piece is converted while the one before is written on a thread of its own,
// so that the conversion and the writing of a big text overlap; a long piece in parts of a
// few MiB, each ending where a character does.
class TTranscodingWriter final : public TByteWriter {
 public:
  TTranscodingWriter(TByteWriter& target, std::unique_ptr<TTranscoder> transcoder);
  TTranscodingWriter(const TTranscodingWriter&) = delete;
  TTranscodingWriter& operator=(const TTranscodingWriter&) = delete;

  // False once a write of the target has fallen short, which may be that of a piece before.
  bool Write(std::string_view bytes) override;
  bool DropsAllOnFailure() const noexcept override { return m_target.DropsAllOnFailure(); }

  // Waits until every piece is written; false when a write fell short. Call it before
  // taking the target's writes as done: the last piece is written behind.
  bool Finish();

 private:
  // Room for the conversion of the stream's pieces of a MiB; a longer one grows it.
  static constexpr std::size_t kFirstBufferBytes =
      TTranscoder::EncodedBytesMost(std::size_t{1} << 20);

  TByteWriter& m_target;
  std::unique_ptr<TTranscoder> m_transcoder;
  // Each piece is converted straight into one of these, while the other is written behind.
  THugeBuffer m_converted[2]{THugeBuffer(kFirstBufferBytes), THugeBuffer(kFirstBufferBytes)};
  int m_filling = 0;
  TWriteBehind m_behind;  // after the buffers: it stops writing before they go
};

}  // namespace vellumtrim
