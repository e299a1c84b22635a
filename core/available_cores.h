#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumtrim {

// How many cores this process may use: those of its affinity mask, and no more than the
// quota of its cgroup and of every cgroup above it allows (cpu.max, rounded up); at least 1.
// Found once, at the first call: every thread count of the programs starts from it, where
// std::thread::hardware_concurrency() would count every core of the machine.
unsigned AvailableCores() noexcept;

// The cores of the calling thread's affinity mask, asked anew; nullopt when the system does
// not say.
std::optional<unsigned> AffinityCores() noexcept;

// The cores the cpu.max quotas allow to the cgroup that `ownCgroup` (the content of
// /proc/self/cgroup) names, read under `hierarchyRoot` (/sys/fs/cgroup) from that cgroup up to
// the root: the smallest quota over its period, rounded up. nullopt where no quota is set or
// none can be read (no cgroup v2, a missing file, "max").
std::optional<unsigned> CgroupQuotaCores(const std::string& hierarchyRoot,
                                         std::string_view ownCgroup);

}  // namespace vellumtrim
