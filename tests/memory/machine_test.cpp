// The cores the process may use (its affinity mask and its control groups'
// CPU quota) and the workers a run starts by default on a given machine.
#include "base/machine.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/frame_pipeline.h"

namespace tessaly {
namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint64_t GiB = 1ull << 30;

TEST(MachineCores, QuotaTexts) {
  struct Case {
    const char* quota;
    const char* period;  // null: cgroup v2's cpu.max holds both
    std::optional<int> cores;
  };
  // Cores are quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2, 250000 /
  // 100000 gives 3, and 1 / 100000 still gives 1. A zero, a sign, an exponent or an overflow in
  // the quota, or a zero or blank period, means no quota instead of a guessed count.
  const std::vector<Case> cases = {
      {"200000 100000\n", nullptr, 2},
      {"150000 100000\n", nullptr, 2},  // part of a core counts as one
      {"50000 100000\n", nullptr, 1},
      {"1 100000\n", nullptr, 1},
      {"max 100000\n", nullptr, std::nullopt},  // no quota
      {"max\n", nullptr, std::nullopt},
      {"", nullptr, std::nullopt},
      {"0 100000\n", nullptr, std::nullopt},
      {"200000 0\n", nullptr, std::nullopt},
      {"-1 100000\n", nullptr, std::nullopt},
      {"2e5 100000\n", nullptr, std::nullopt},
      {"99999999999999999999 1\n", nullptr, std::nullopt},  // overflow
      {"400000\n", "100000\n", 4},                          // cgroup v1
      {"-1\n", "100000\n", std::nullopt},
      {"250000", " 100000 ", 3},
      {"400000\n", "\n", std::nullopt},
  };
  for (const Case& c : cases) {
    // A null period is replaced by "-" here, because appending a null pointer to a string is
    // undefined.
    SCOPED_TRACE(std::string(c.quota) + " / " + (c.period ? c.period : "-"));
    // The period decides which parser runs: cgroup v1 keeps quota and period in two files, v2
    // keeps both in one text.
    const std::optional<int> cores =
        c.period ? machine::ParseCfsQuota(c.quota, c.period) : machine::ParseCpuMax(c.quota);
    EXPECT_EQ(cores, c.cores);
  }
}

TEST(MachineCores, TheSmallestOfTheMaskAndEveryQuota) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Files files;
    int affinity;
    int expected;
  };
  // The mask is the starting value and each quota found on the way up can only lower it. With a
  // mask of 15, a group at "max", a parent at 300000 / 100000 and a root at "max", the answer is
  // 3. A v1 quota whose period file is absent is ignored, which leaves the mask's 15.
  const std::vector<Case> cases = {
      {"nothing readable", {}, 15, 15},
      {"an affinity mask of one CPU (taskset -c 0)", {}, 1, 1},
      {"an affinity below one counts as one", {}, 0, 1},
      {"the group's own quota",
       {{"/proc/self/cgroup", "0::/svc/run\n"}, {"/cg/svc/run/cpu.max", "200000 100000\n"}},
       15,
       2},
      {"a parent's quota is lower",
       {{"/proc/self/cgroup", "0::/svc/run\n"},
        {"/cg/svc/run/cpu.max", "max 100000\n"},
        {"/cg/svc/cpu.max", "300000 100000\n"},
        {"/cg/cpu.max", "max 100000\n"}},
       15,
       3},
      {"the mask is lower than the quota",
       {{"/proc/self/cgroup", "0::/\n"}, {"/cg/cpu.max", "800000 100000\n"}},
       2,
       2},
      {"no quota anywhere",
       {{"/proc/self/cgroup", "0::/svc\n"}, {"/cg/svc/cpu.max", "max 100000\n"}},
       15,
       15},
      {"cgroup v1 cpu controller",
       {{"/proc/self/cgroup", "4:cpu,cpuacct:/job\n0::/\n"},
        {"/cg/cpu/job/cpu.cfs_quota_us", "150000\n"},
        {"/cg/cpu/job/cpu.cfs_period_us", "100000\n"},
        {"/cg/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/cg/cpu/cpu.cfs_period_us", "100000\n"}},
       15,
       2},
      {"cgroup v1 quota without its period",
       {{"/proc/self/cgroup", "4:cpu:/job\n"}, {"/cg/cpu/job/cpu.cfs_quota_us", "100000\n"}},
       15,
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files = c.files;
    // A path not in the map reads as a missing file, so rows list only the files that matter to
    // them.
    const machine::FileReader read =
        [&files](const std::string& path) -> std::optional<std::string> {
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    // The group root is passed in as "/cg", matching the keys above.
    EXPECT_EQ(machine::AvailableCores(read, c.affinity, "/cg"), c.expected);
  }
}

// The real process: its mask, not the online CPUs, whatever runs the test
// (taskset, a container, a 64-core machine).
TEST(MachineCores, ThisProcessCountsItsAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks about the calling thread. A failure ends the test, because the count taken from the
  // set below would mean nothing.
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int mask = CPU_COUNT(&set);
  EXPECT_EQ(machine::AffinityCores(), mask);
  const Machine here = ThisMachine();
  EXPECT_GE(here.cores, 1);
  // Not an equality: a CPU quota on the process's control groups may bring the count below the
  // mask, but nothing may raise it above.
  EXPECT_LE(here.cores, mask);
  EXPECT_GT(here.memory, 0u);
}

TEST(MachineCores, DefaultWorkersByCoresAndMemory) {
  struct Case {
    Machine machine;
    int jobs;
  };
  // Workers follow the cores, are lowered when memory is short, and stay between 1 and 256. With
  // 15 cores, 512 MiB allows 2 workers and 100 MiB would allow none, so the floor gives 1. Memory
  // of 0 means unknown and leaves the core count alone. The row with 1000 cores has 1024 GiB so
  // that the cap, not memory, decides.
  const std::vector<Case> cases = {
      {{15, 24 * GiB}, 15}, {{1, 24 * GiB}, 1},
      {{64, 24 * GiB}, 64}, {{1000, 1024 * GiB}, 256},  // at most 256
      {{15, 512 * MiB}, 2},                             // an address-space cap of 512 MiB
      {{15, 100 * MiB}, 1},                             // less than one worker's memory: still one
      {{15, 0}, 15},                                    // unknown memory
      {{0, 24 * GiB}, 1},                               // no core counts as one
  };
  for (const Case& c : cases) {
    // The shift by 20 turns bytes into MiB for the trace.
    SCOPED_TRACE(std::to_string(c.machine.cores) + " cores, " +
                 std::to_string(c.machine.memory >> 20) + " MiB");
    EXPECT_EQ(FramePipeline::DefaultJobs(c.machine), c.jobs);
  }
}

}  // namespace
}  // namespace tessaly
