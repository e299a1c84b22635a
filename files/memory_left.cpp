#include "files/memory_left.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The number after `key` on a line of a file of "key value" lines, times `unit`.
std::optional<std::uint64_t> ValueOf(const std::string& path, std::string_view key,
                                     std::uint64_t unit) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with(key) || line.size() == key.size()) continue;
    const char after = line[key.size()];
    if (after != ' ' && after != ':' && after != '\t') continue;
    try {
      return std::stoull(line.substr(key.size() + 1)) * unit;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The one number a file holds; none for "max" or a file that is not there.
std::optional<std::uint64_t> NumberIn(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text) || text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::uint64_t LeftUnder(int resource, std::string_view usedKey) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  const std::uint64_t used = ValueOf("/proc/self/status", usedKey, 1024).value_or(0);
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// What a control group leaves at its level: the limit less what is used but the file cache,
// which the kernel gives back first.
std::uint64_t LeftInGroup(const std::string& folder, bool unified) {
  const std::optional<std::uint64_t> limit =
      NumberIn(folder + (unified ? "/memory.max" : "/memory.limit_in_bytes"));
  if (!limit) return kNoLimit;
  const std::uint64_t used =
      NumberIn(folder + (unified ? "/memory.current" : "/memory.usage_in_bytes")).value_or(0);
  const std::uint64_t cache =
      ValueOf(folder + "/memory.stat", unified ? "file" : "total_cache", 1).value_or(0);
  const std::uint64_t taken = used > cache ? used - cache : 0;
  return *limit > taken ? *limit - taken : 0;
}

// The least a control group leaves, at its own level and each above it. The path the process
// names may lie outside the folder mounted for it (a container's), whose own files then stand
// at the top.
std::uint64_t LeftInControlGroups() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::uint64_t left = kNoLimit;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool unified = controllers.empty();
    if (!unified && controllers != "memory") continue;
    const std::string top = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    std::string path = line.substr(second + 1);
    for (;;) {
      left = std::min(left, LeftInGroup(top + path, unified));
      if (path.empty() || path == "/") break;
      path.erase(path.rfind('/'));
    }
  }
  return left;
}

}  // namespace

std::uint64_t MemoryLeftToTake() noexcept {
  try {
    std::uint64_t left = ValueOf("/proc/meminfo", "MemAvailable", 1024).value_or(kNoLimit);
    left = std::min(left, LeftUnder(RLIMIT_AS, "VmSize"));
    left = std::min(left, LeftUnder(RLIMIT_DATA, "VmData"));
    return std::min(left, LeftInControlGroups());
  } catch (...) {
    return kNoLimit;  // nothing could be read: the kernel still says no where it must
  }
}

}  // namespace vellumtrim
