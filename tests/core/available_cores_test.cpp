// The cores a process may use: its cgroups' quotas read from files laid out as the kernel lays
// out /sys/fs/cgroup, and the affinity mask of a child narrowed to fewer cores.

#include "core/available_cores.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

// One row describes a process by its cgroup listing and the quota files to lay out for it. `cores`
// is nullopt where no quota can be worked out: "max", a missing or unreadable file, a period of 0,
// or version 1 lines alone.
struct TQuotaCase {
  const char* name;
  std::string ownCgroup;                                    // the content of /proc/self/cgroup
  std::vector<std::pair<std::string, std::string>> cpuMax;  // a cgroup's path, its cpu.max
  std::optional<unsigned> cores;
};

// GoogleTest finds this overload by the row's type and shows the name when a case fails.
void PrintTo(const TQuotaCase& row, std::ostream* out) { *out << row.name; }

class CgroupQuotaTest : public testing::TestWithParam<TQuotaCase> {};

TEST_P(CgroupQuotaTest, AllowsTheSmallestQuotaFromTheCgroupUpRoundedUp) {
  const TQuotaCase& row = GetParam();
  TTemporaryFolder root;
  for (const auto& [cgroup, cpuMax] : row.cpuMax) {
    // The path is appended as plain text, so each one starts with its own slash, and the root
    // cgroup is "", which puts cpu.max directly in the folder.
    std::filesystem::create_directories(root.Root() + cgroup);
    WriteBytes(root.Root() + cgroup + "/cpu.max", cpuMax);
  }
  EXPECT_EQ(CgroupQuotaCores(root.Root(), row.ownCgroup), row.cores);
}

// A quota is time over period, rounded up: 150000 / 100000 is 1.5 and gives 2. In the last row the
// garbage in /a is passed over and 250000 / 100000 in /a/b gives 3.
const TQuotaCase kQuotaCases[] = {
    {"no_quota", "0::/a\n", {{"/a", "max 100000\n"}}, std::nullopt},
    {"a_core_and_a_half_is_two", "0::/a\n", {{"/a", "150000 100000\n"}}, 2},
    {"whole_cores", "0::/a\n", {{"/a", "200000 100000\n"}}, 2},
    {"less_than_a_core_is_one", "0::/a\n", {{"/a", "20000 100000\n"}}, 1},
    {"another_period", "0::/a\n", {{"/a", "1000000 250000\n"}}, 4},
    {"no_newline", "0::/a", {{"/a", "300000 100000"}}, 3},
    {"missing_files", "0::/a/b\n", {}, std::nullopt},
    {"a_parent_limits_a_child_without_quota",
     "0::/a/b/c\n",
     {{"/a", "300000 100000\n"}, {"/a/b/c", "max 100000\n"}},
     3},
    {"the_smallest_on_the_way_up",
     "0::/a/b/c\n",
     {{"/a", "800000 100000\n"}, {"/a/b", "200000 100000\n"}, {"/a/b/c", "500000 100000\n"}},
     2},
    {"the_child_below_a_looser_parent",
     "0::/a/b\n",
     {{"/a", "max 100000\n"}, {"/a/b", "100000 100000\n"}},
     1},
    {"the_root_cgroup", "0::/\n", {{"", "400000 100000\n"}}, 4},
    {"among_version_1_lines",
     "12:cpu,cpuacct:/x\n0::/a\n1:name=systemd:/y\n",
     {{"/a", "200000 100000\n"}},
     2},
    {"version_1_only", "12:cpu,cpuacct:/a\n", {{"/a", "200000 100000\n"}}, std::nullopt},
    {"nothing_known", "", {}, std::nullopt},
    {"unreadable_quota", "0::/a\n", {{"/a", "lots 100000\n"}}, std::nullopt},
    {"a_period_of_0", "0::/a\n", {{"/a", "100000 0\n"}}, std::nullopt},
    {"an_unreadable_file_above_a_quota",
     "0::/a/b\n",
     {{"/a", "garbage"}, {"/a/b", "250000 100000\n"}},
     3},
};

// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CgroupQuotaTest, testing::ValuesIn(kQuotaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cores of the mask of a child narrowed to `cores` of the parent's, or -1 where it could
// not be narrowed.
int CoresOfANarrowedChild(int cores) {
  cpu_set_t own;
  CPU_ZERO(&own);
  if (sched_getaffinity(0, sizeof own, &own) != 0) return -1;
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  // Only cores already in the parent's mask are taken, lowest first: from a mask of 2, 3 and 5,
  // two cores give 2 and 3.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &own)) {
      CPU_SET(cpu, &narrowed);
      ++taken;
    }
  }
  if (CPU_COUNT(&narrowed) != cores) return -1;
  // The mask is narrowed in a child so that the test process keeps its own for the tests that
  // follow.
  const pid_t child = fork();
  if (child == 0) {
    // _exit ends the child without running the exit handlers and stream flushes it inherited. The
    // codes 255 and 254 mark failures, apart from the 1 or 2 the tests expect.
    if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) _exit(255);
    _exit(static_cast<int>(AffinityCores().value_or(254)));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AffinityCoresTest, CountsTheCoresOfANarrowedMask) {
  // An unreadable mask becomes 0 and fails the next check.
  const unsigned own = AffinityCores().value_or(0);
  ASSERT_GE(own, 1U);
  EXPECT_EQ(CoresOfANarrowedChild(1), 1);
  if (own >= 2) {
    EXPECT_EQ(CoresOfANarrowedChild(2), 2);
  }
}

TEST(AvailableCoresTest, AreNoMoreThanTheMaskAllows) {
  EXPECT_GE(AvailableCores(), 1U);
  // With an unreadable mask the bound is 1, so the two checks together demand exactly one core.
  EXPECT_LE(AvailableCores(), AffinityCores().value_or(1));
}

}  // namespace
