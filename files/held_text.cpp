/*
 * Spills text to a temporary file and hands it back in order. Writes follow the descriptor's own
 * offset while ReadBack reads by position from m_read, so neither disturbs the other. m_written
 * bounds what can be read back, and after Clear the next Append opens a new file.
 */
#include "files/held_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"

namespace vellumtrim {
namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

[[noreturn]] void ThrowHoldingFailed(const std::string& folder, int error) {
  EWriteError failure("Stream write error");
  failure.SetDetail("the text held until the run is sure, in " + folder + ": " +
                    std::strerror(error));
  throw failure;
}

}  // namespace

void THeldText::Append(std::string_view bytes) {
  const std::string folder = TemporaryFolder();
  if (!m_file) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
      // A file system without unnamed files: a named one, removed at once.
      std::string pattern = folder + "/.vellumtrim-held-XXXXXX";
      // mkostemp puts the real name into pattern, which unlink then needs; the open descriptor
      // keeps the data reachable without a name.
      fd = mkostemp(pattern.data(), O_CLOEXEC);
      if (fd >= 0) unlink(pattern.c_str());
    }
    if (fd < 0) ThrowHoldingFailed(folder, errno);
    m_file.emplace(fd);
  }
  if (!WriteAll(m_file->Get(), bytes)) ThrowHoldingFailed(folder, errno);
  m_written += bytes.size();
}

// `room` must be above 0: a pread of 0 bytes returns 0, which counts as a failure below.
std::size_t THeldText::ReadBack(char* to, std::size_t room) {
  if (!m_file || m_read >= m_written) return 0;
  for (;;) {
    const ssize_t n = pread(m_file->Get(), to, room, static_cast<off_t>(m_read));
    if (n < 0 && errno == EINTR) continue;
    // A 0 means the file ends before m_written; pread sets no errno for that, so EIO is reported.
    if (n <= 0) {
      EReadError failure("Stream read error");
      failure.SetDetail("the text held until the run was sure: " +
                        std::string(std::strerror(n == 0 ? EIO : errno)));
      throw failure;
    }
    m_read += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

void THeldText::Clear() noexcept {
  m_file.reset();
  m_written = 0;
  m_read = 0;
}

}  // namespace vellumtrim
