/*
 * Counts the cores a run may use and pairs them with the memory figure. The affinity mask gives
 * the starting count, then AvailableCores walks the process's control groups up to the root, and
 * each CPU quota found can lower that count but not raise it. Files are read through the function
 * passed in, so the same walk works on real files and on supplied text. A file that is absent or
 * holds no quota leaves the count unchanged.
 */
#include "base/machine.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace tessaly {

namespace machine {

namespace {

// A whole decimal number above zero that fits an int64, nothing else.
std::optional<int64_t> PositiveNumber(const std::string& text) {
  // Eighteen digits stay below 10^18, so the loop cannot overflow an int64. "max" and "-1" fail at
  // their first character, which is how an absent quota comes out as nullopt.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value <= 0) return std::nullopt;
  return value;
}

std::optional<int> CoresOf(int64_t quota, int64_t period) {
  // Rounds up: a quota of 150000 over a period of 100000 gives 249999 / 100000 = 2 cores. The
  // clamp keeps the result within an int.
  const int64_t cores = (quota + period - 1) / period;
  return static_cast<int>(std::clamp<int64_t>(cores, 1, 1 << 20));
}

// Drops the newline that ends a cgroup file, which PositiveNumber would reject.
std::string FirstWord(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  return word;
}

}  // namespace

std::optional<int> ParseCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  std::string period;
  in >> quota >> period;
  const std::optional<int64_t> q = PositiveNumber(quota);
  const std::optional<int64_t> p = PositiveNumber(period);
  if (!q || !p) return std::nullopt;
  return CoresOf(*q, *p);
}

std::optional<int> ParseCfsQuota(const std::string& quota, const std::string& period) {
  const std::optional<int64_t> q = PositiveNumber(FirstWord(quota));
  const std::optional<int64_t> p = PositiveNumber(FirstWord(period));
  if (!q || !p) return std::nullopt;
  return CoresOf(*q, *p);
}

int AvailableCores(const FileReader& read, int affinity, const std::string& root) {
  int best = std::max(1, affinity);
  auto take = [&](std::optional<int> quota) {
    if (quota) best = std::min(best, *quota);
  };
  const std::optional<std::string> self = read("/proc/self/cgroup");
  if (!self) return best;
  const CgroupPaths paths = ParseProcSelfCgroup(*self);
  if (paths.v2) {
    for (const std::string& group : GroupAndAncestors(*paths.v2)) {
      if (const std::optional<std::string> text = read(root + group + "/cpu.max")) {
        take(ParseCpuMax(*text));
      }
    }
  }
  if (paths.v1Cpu) {
    for (const std::string& group : GroupAndAncestors(*paths.v1Cpu)) {
      const std::string dir = root + "/cpu" + group;
      const std::optional<std::string> quota = read(dir + "/cpu.cfs_quota_us");
      const std::optional<std::string> period = read(dir + "/cpu.cfs_period_us");
      if (quota && period) take(ParseCfsQuota(*quota, *period));
    }
  }
  return best;
}

int AffinityCores() {
  // The mask grows until it holds every CPU the kernel knows of.
  for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(cpus));
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(static_cast<size_t>(cpus));
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return std::max(1, count);
    // EINVAL means the mask is smaller than the kernel's, so a doubled one is tried; a larger mask
    // would not cure other errors.
    if (errno != EINVAL) break;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(std::min(online, 1L << 20)) : 1;
}

}  // namespace machine

Machine ThisMachine() {
  Machine m;
  m.cores = machine::AvailableCores(machine::ReadWholeFile, machine::AffinityCores());
  m.memory = machine::MachineMemory();
  return m;
}

}  // namespace tessaly
