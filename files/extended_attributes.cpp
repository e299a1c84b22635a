#include "files/extended_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumtrim {
namespace {

bool Unsupported(int error) { return error == ENOTSUP; }

// The names of the file's attributes; nullopt when they cannot be listed.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  // Room for the usual list (none, an ACL, a label) at once: its length is asked only when it
  // is longer, a call less for each of many small files.
  std::string names(1024, '\0');
  for (;;) {
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (Unsupported(errno)) return std::vector<std::string>();
    if (errno != ERANGE) return std::nullopt;
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return std::nullopt;
    // ERANGE again: the list grew meanwhile, and is asked again.
    names.resize(std::max(static_cast<std::size_t>(size), names.size() + 1));
  }
  std::vector<std::string> result;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    const std::size_t stop = end == std::string::npos ? names.size() : end;
    if (stop > at) result.emplace_back(names, at, stop - at);
    at = stop + 1;
  }
  return result;
}

enum class TRead { Value, Absent, Failed };

TRead ReadAttribute(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno == ENODATA || Unsupported(errno) ? TRead::Absent : TRead::Failed;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      // The value may have shrunk since its size was asked, so the unused tail is cut off.
      value.resize(static_cast<std::size_t>(got));
      return TRead::Value;
    }
    if (errno != ERANGE) return errno == ENODATA ? TRead::Absent : TRead::Failed;
  }
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

}  // namespace

bool CopyExtendedAttributes(int from, int to) noexcept {
  try {
    const std::optional<std::vector<std::string>> wanted = AttributeNames(from);
    const std::optional<std::vector<std::string>> present = AttributeNames(to);
    if (!wanted || !present) return false;
    std::string value;
    std::string current;
    for (const std::string& name : *wanted) {
      const TRead read = ReadAttribute(from, name, value);
      if (read == TRead::Failed) return false;
      if (read == TRead::Absent) continue;  // removed meanwhile
      // A failed read of the target is not an error here: the set below is tried and decides.
      if (ReadAttribute(to, name, current) == TRead::Value && current == value) continue;
      if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    // What the new file got by itself, such as an ACL inherited from its folder.
    for (const std::string& name : *present) {
      if (!Contains(*wanted, name) && fremovexattr(to, name.c_str()) != 0) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    // An exception leaving a noexcept function would end the program, so running out of memory
    // becomes an ordinary failure.
    return false;
  }
}

}  // namespace vellumtrim
