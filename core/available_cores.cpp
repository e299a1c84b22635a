/*
 * Works out a core count from two limits: the scheduler's affinity mask and the cgroup v2 CPU
 * quotas. FindAvailableCores takes the mask first and lets CgroupQuotaCores only lower it, and
 * AvailableCores keeps that result for the life of the process. Text that is absent or does not
 * parse becomes nullopt, which counts as no limit.
 */
#include "core/available_cores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vellumtrim {
namespace {

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Takes the number off the front of text, so that the caller goes on with what follows it. On
// failure text is left as it was.
std::optional<unsigned long long> NumberAt(std::string_view& text) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The cores one cpu.max allows ("QUOTA PERIOD", or "max PERIOD" for none), rounded up.
std::optional<unsigned> QuotaCores(std::string_view cpuMax) {
  std::optional<unsigned long long> quota = NumberAt(cpuMax);
  // "max 100000" ends here, as it does not start with a digit.
  if (!quota || cpuMax.empty() || cpuMax.front() != ' ') return std::nullopt;
  cpuMax.remove_prefix(1);
  std::optional<unsigned long long> period = NumberAt(cpuMax);
  if (!period || *period == 0 || *quota == 0) return std::nullopt;
  // Adding period - 1 rounds up: 150000 of 100000 gives 249999 / 100000 = 2 cores.
  const unsigned long long cores = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::min<unsigned long long>(cores, 1U << 20));
}

// The path of the cgroup v2 line ("0::/PATH") of /proc/self/cgroup.
std::optional<std::string_view> UnifiedPath(std::string_view ownCgroup) {
  while (!ownCgroup.empty()) {
    const std::size_t end = std::min(ownCgroup.find('\n'), ownCgroup.size());
    const std::string_view line = ownCgroup.substr(0, end);
    // Dropping only "0::" keeps the leading slash, on which the walk up to the root relies.
    if (line.starts_with("0::/")) return line.substr(3);
    ownCgroup.remove_prefix(std::min(end + 1, ownCgroup.size()));
  }
  return std::nullopt;
}

unsigned FindAvailableCores() noexcept {
  // With no readable mask the count starts at 1, and a quota cannot raise it.
  unsigned cores = AffinityCores().value_or(1);
  try {
    const std::optional<std::string> own = FileText("/proc/self/cgroup");
    if (own) {
      cores = std::min(cores, CgroupQuotaCores("/sys/fs/cgroup", *own).value_or(cores));
    }
  } catch (...) {
    // No memory to read a small file: the mask alone says.
  }
  return std::max(cores, 1U);
}

}  // namespace

unsigned AvailableCores() noexcept {
  static const unsigned cores = FindAvailableCores();
  return cores;
}

std::optional<unsigned> AffinityCores() noexcept {
  // A mask of the machine's size; a bigger one is tried where the system says it has more.
  for (std::size_t possible = 1024; possible <= (std::size_t{1} << 20); possible *= 2) {
    cpu_set_t* const mask = CPU_ALLOC(possible);
    if (mask == nullptr) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(possible);
    CPU_ZERO_S(bytes, mask);
    const bool known = sched_getaffinity(0, bytes, mask) == 0;
    const int count = known ? CPU_COUNT_S(bytes, mask) : 0;
    // errno is read before CPU_FREE, which might change it. EINVAL means the mask is too small for
    // the kernel, so the loop doubles it; another error ends the search.
    const bool tooSmall = !known && errno == EINVAL;
    CPU_FREE(mask);
    if (known && count > 0) return static_cast<unsigned>(count);
    if (!tooSmall) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<unsigned> CgroupQuotaCores(const std::string& hierarchyRoot,
                                         std::string_view ownCgroup) {
  std::optional<std::string_view> path = UnifiedPath(ownCgroup);
  if (!path) return std::nullopt;
  std::optional<unsigned> least;
  std::string_view cgroup = *path;
  for (;;) {
    while (cgroup.size() > 1 && cgroup.back() == '/') cgroup.remove_suffix(1);
    // The root adds nothing to the path, which avoids a double slash before cpu.max.
    const std::optional<std::string> cpuMax =
        FileText(hierarchyRoot + std::string(cgroup == "/" ? "" : cgroup) + "/cpu.max");
    const std::optional<unsigned> cores = cpuMax ? QuotaCores(*cpuMax) : std::nullopt;
    if (cores) least = std::min(least.value_or(*cores), *cores);
    if (cgroup == "/" || cgroup.empty()) return least;
    // Goes to the parent, keeping at least the slash: "/a/b" becomes "/a" after trimming, then
    // "/", where the loop returns after reading its quota.
    cgroup = cgroup.substr(0, std::max<std::size_t>(cgroup.rfind('/'), 1));
  }
}

}  // namespace vellumtrim
