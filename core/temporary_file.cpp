/*
 * Spools bytes through a memory buffer into an unlinked file and reads them back in the order
 * written. Writes collect in the buffer until it would overflow; StartReading or EndWriting must
 * push out the rest before a reader can see it. Readers borrow the file's descriptor and keep
 * their own offset, so the file object has to outlive them.
 */
#include "core/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"

namespace vellumtrim {
namespace {

std::string Folder() {
  const char* const folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

[[noreturn]] void Fail(Exception error, int code) {
  error.SetDetail(std::strerror(code));
  throw error;
}

}  // namespace

TTemporaryFile::TTemporaryFile(std::size_t buffer)
    : m_capacity(std::max<std::size_t>(buffer, 4096)) {
  const std::string folder = Folder();
  m_fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOENT)) {
    // A file system without nameless files: a named one, gone from its folder at once.
    std::string name = folder + "/vellumtrim-XXXXXX";
    m_fd = mkostemp(name.data(), O_CLOEXEC);
    if (m_fd >= 0) unlink(name.c_str());
  }
  if (m_fd < 0) Fail(EFCreateError("Cannot create a temporary file in " + folder), errno);
  m_buffer.reserve(m_capacity);
}

TTemporaryFile::~TTemporaryFile() { close(m_fd); }

void TTemporaryFile::Flush() {
  const char* p = m_buffer.data();
  std::size_t left = m_buffer.size();
  while (left > 0) {
    const ssize_t n = write(m_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(EWriteError("Cannot write a temporary file"), n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  m_buffer.clear();
}

// Pieces are never split across flushes: with a capacity of 4096 and 4000 bytes held, a piece of
// 200 flushes the 4000 first and then waits alone. A piece above the capacity is written out at
// once.
void TTemporaryFile::Write(std::string_view bytes) {
  if (m_buffer.size() + bytes.size() > m_capacity) Flush();
  if (bytes.size() > m_capacity) {
    m_buffer.assign(bytes);
    Flush();
    return;
  }
  m_buffer.append(bytes);
}

// Lowest byte first, whatever the machine's order: 0x0102 in 2 bytes is stored as 02 01. `bytes`
// must be at most 8, the size of `out`; higher bytes of the value are dropped.
void TTemporaryFile::WriteNumber(uint64_t value, std::size_t bytes) {
  char out[8];
  for (std::size_t k = 0; k < bytes; ++k) out[k] = static_cast<char>(value >> (8 * k));
  Write({out, bytes});
}

void TTemporaryFile::StartReading(std::size_t buffer) {
  Flush();
  // Swapping frees the memory, which the clear() in Flush would keep.
  std::string().swap(m_buffer);
  m_reader.emplace(*this, buffer);
}

void TTemporaryFile::EndWriting() {
  Flush();
  m_buffer.shrink_to_fit();
}

TTemporaryFileReader::TTemporaryFileReader(const TTemporaryFile& file, std::size_t buffer)
    : m_fd(file.m_fd), m_capacity(std::max<std::size_t>(buffer, 4096)) {}

bool TTemporaryFileReader::Fill(std::size_t wanted) {
  if (m_buffer.size() - m_at >= wanted) return true;
  m_buffer.erase(0, m_at);
  m_at = 0;
  const std::size_t room = std::max(wanted, m_capacity);
  while (m_buffer.size() < wanted) {
    const std::size_t had = m_buffer.size();
    m_buffer.resize(room);
    // pread leaves the descriptor's shared position alone, so readers do not disturb one another.
    const ssize_t n = pread(m_fd, m_buffer.data() + had, room - had, static_cast<off_t>(m_offset));
    if (n < 0 && errno == EINTR) {
      m_buffer.resize(had);
      continue;
    }
    if (n < 0) Fail(EReadError("Cannot read a temporary file"), errno);
    m_buffer.resize(had + static_cast<std::size_t>(n));
    m_offset += static_cast<uint64_t>(n);
    // The end is clean only with nothing left over: 3 bytes remaining of 8 wanted throws.
    if (n == 0) {
      if (had == 0) return false;
      throw EReadError("Cannot read a temporary file");
    }
  }
  return true;
}

bool TTemporaryFileReader::Read(std::size_t bytes, std::string& out) {
  if (bytes == 0) return true;
  if (!Fill(bytes)) return false;
  out.append(m_buffer, m_at, bytes);
  m_at += bytes;
  return true;
}

bool TTemporaryFileReader::ReadNumber(std::size_t bytes, uint64_t& value) {
  m_number.clear();
  if (!Read(bytes, m_number)) return false;
  value = 0;
  // Starts from the last byte, the highest, to undo WriteNumber.
  for (std::size_t k = bytes; k-- > 0;)
    value = value << 8 | static_cast<unsigned char>(m_number[k]);
  return true;
}

}  // namespace vellumtrim
