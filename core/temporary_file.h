#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {

class TTemporaryFile;

// Reads a temporary file whose writing has ended (EndWriting) from its start, through a buffer
// of its own and at its own offset: any number of readers at once, on any threads, while the
// file lives.
class TTemporaryFileReader final {
 public:
  TTemporaryFileReader(const TTemporaryFile& file, std::size_t buffer);
  // Whether `bytes` more bytes could be read into out (which they are appended to); false at
  // the end. Throws EReadError on a read that fails or ends inside them.
  bool Read(std::size_t bytes, std::string& out);
  bool ReadNumber(std::size_t bytes, uint64_t& value);

 private:
  // Whether the buffer holds `wanted` bytes from m_at on, read in as needed.
  bool Fill(std::size_t wanted);

  int m_fd;
  uint64_t m_offset = 0;  // of the file, where the next read starts
  std::string m_buffer;
  std::size_t m_capacity;
  std::size_t m_at = 0;
  std::string m_number;
};

// A file for data that does not fit in memory, in $TMPDIR (else /tmp): readable by its owner
// alone and nameless from the start where the system allows (O_TMPFILE), else unlinked as soon
// as it is made, so that it goes however the process ends. Written from the start, then read
// back from the start, each through a buffer of its own.
class TTemporaryFile final {
 public:
  // Throws EFCreateError "Cannot create a temporary file in <folder>", the system's reason
  // its detail.
  explicit TTemporaryFile(std::size_t buffer);
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile();

  // Throws EWriteError "Cannot write a temporary file", the system's reason (a full disk) its
  // detail.
  void Write(std::string_view bytes);
  void WriteNumber(uint64_t value, std::size_t bytes);
  // Ends the writing: what follows reads from the start, through a buffer of that size.
  void StartReading(std::size_t buffer);
  // As TTemporaryFileReader's, after StartReading.
  bool Read(std::size_t bytes, std::string& out) { return m_reader->Read(bytes, out); }
  bool ReadNumber(std::size_t bytes, uint64_t& value) { return m_reader->ReadNumber(bytes, value); }

  // Ends the writing for readers of their own (TTemporaryFileReader) instead.
  void EndWriting();

 private:
  friend class TTemporaryFileReader;

  void Flush();

  int m_fd = -1;
  std::string m_buffer;  // of the writing
  std::size_t m_capacity;
  std::optional<TTemporaryFileReader> m_reader;
};

}  // namespace vellumtrim
