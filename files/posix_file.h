#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumtrim {

// Owns an open file descriptor and closes it on every path.
class TFileDescriptor final {
 public:
  explicit TFileDescriptor(int fd) : m_fd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Close(); }

  int Get() const noexcept { return m_fd; }
  // False when the close reports an error (a late write failure of some file systems).
  bool Close() noexcept;

 private:
  int m_fd;
};

// Writes all of data, retrying interrupted and partial writes; false when it falls short.
bool WriteAll(int fd, std::string_view data) noexcept;

// The file that a write to `path` should replace: a symbolic link's final target, so that a
// linked file stays linked; `path` itself when it names no existing file.
std::string ResolveLinkTarget(const std::string& path);

// A new version of a file, written to a temporary file beside it and renamed over it only
// once complete and on disk, so that a failure at any point leaves the old file as it was.
// The temporary file is removed unless the replacement is committed.
class TFileReplacement final {
 public:
  // Creates the temporary file beside `target`, with the permission bits (and, where the
  // user may, the owner) of `existing`, or those of a new file when it is nullptr.
  TFileReplacement(const std::string& target, const struct stat* existing);
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  ~TFileReplacement();

  // False when the temporary file could not be created.
  bool IsOpen() const noexcept { return m_file.Get() >= 0; }
  int Descriptor() const noexcept { return m_file.Get(); }

  // Flushes what was written to disk and closes the file; false when that fails.
  bool Flush() noexcept;
  // Renames the flushed file over the target; false when that fails.
  bool Commit() noexcept;

 private:
  std::string m_target;
  std::string m_temporary;
  TFileDescriptor m_file;
  bool m_committed = false;
};

}  // namespace vellumtrim
