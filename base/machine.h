// The machine a run counts with: the cores the process may run on and the
// memory it may use. A run reads this machine's once (ThisMachine); tests
// hand the pipeline one of their own.
//
// The cores are the CPUs of the process's affinity mask (sched_getaffinity,
// so `taskset` counts), lowered to the CPU quota of its control groups
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us, rounded
// up), from its own group up to the root. The readers are pure functions
// over the files' contents; ThisMachine reads the real files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/machine_memory.h"

namespace tessaly {

struct Machine {
  int cores = 1;        // at least 1
  uint64_t memory = 0;  // bytes; 0 = unknown
};

// This machine as the process sees it now.
Machine ThisMachine();

namespace machine {

// The cores a quota allows: "QUOTA PERIOD" (cgroup v2 cpu.max; "max
// PERIOD" = none), rounded up. nullopt when there is no quota or the text
// is not one.
std::optional<int> ParseCpuMax(const std::string& text);

// The same from cgroup v1's cpu.cfs_quota_us (-1 = none) and
// cpu.cfs_period_us.
std::optional<int> ParseCfsQuota(const std::string& quota, const std::string& period);

// The smallest of `affinity` (the CPUs the process may run on; below 1
// counts as 1) and the quota of every group that applies, from the
// process's own group up to the root of each hierarchy under `root`
// (normally /sys/fs/cgroup), reading through `read`.
int AvailableCores(const FileReader& read, int affinity,
                   const std::string& root = "/sys/fs/cgroup");

// The CPUs of the process's affinity mask (the online CPUs when it cannot
// be read).
int AffinityCores();

}  // namespace machine
}  // namespace tessaly
