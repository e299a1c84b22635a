#include "posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vellumtrim {
namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string TemporaryNameBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
}

}  // namespace

bool TFileDescriptor::Close() noexcept {
  if (m_fd < 0) return true;
  const int result = close(m_fd);
  m_fd = -1;
  return result == 0;
}

bool WriteAll(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string ResolveLinkTarget(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

TFileReplacement::TFileReplacement(const std::string& target, const struct stat* existing)
    : m_target(target), m_temporary(TemporaryNameBeside(target)),
      m_file(mkostemp(m_temporary.data(), O_CLOEXEC)) {
  if (!IsOpen()) {
    m_temporary.clear();  // nothing was created, so there is nothing to remove
    return;
  }
  fchmod(m_file.Get(), existing ? existing->st_mode & 07777 : 0666 & ~CurrentUmask());
  if (existing && fchown(m_file.Get(), existing->st_uid, existing->st_gid) != 0) {
    // Only root may give a file away; anyone else's replacement simply becomes theirs.
  }
}

TFileReplacement::~TFileReplacement() {
  m_file.Close();
  if (!m_committed && !m_temporary.empty()) unlink(m_temporary.c_str());
}

bool TFileReplacement::Flush() noexcept {
  const bool synced = fsync(m_file.Get()) == 0;
  return m_file.Close() && synced;
}

bool TFileReplacement::Commit() noexcept {
  m_committed = rename(m_temporary.c_str(), m_target.c_str()) == 0;
  return m_committed;
}

}  // namespace vellumtrim
