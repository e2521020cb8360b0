// The memory the process may use, read from the contents of
// /proc/self/cgroup, the groups' limit files and /proc/meminfo.
#include "base/machine_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::machine {
namespace {

constexpr uint64_t GiB = 1ull << 30;

TEST(MachineMemory, ProcSelfCgroupNamesTheGroups) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> v2;
    std::optional<std::string> v1;
    // Rows that leave this out still assert that no cpu path was found, because the default is
    // compared like the other two.
    std::optional<std::string> v1Cpu = std::nullopt;
  };
  // Controllers match as whole items of the comma list: "cpu,cpuacct" yields a cpu path, "cpuacct"
  // alone none. The path is everything after the second colon, so "/odd:name/x" keeps its own
  // colon. Lines with too few fields, such as "3:memory", are passed over without ending the
  // parse.
  const std::vector<Case> cases = {
      {"v2 only", "0::/user.slice/user-1000.slice/session-3.scope\n",
       "/user.slice/user-1000.slice/session-3.scope", std::nullopt},
      {"v2 at the namespace root", "0::/\n", "/", std::nullopt},
      {"v1 hybrid with a memory controller",
       "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/3d1b\n1:cpu,cpuacct:/x\n0::/\n", "/",
       "/process_api/3d1b", "/x"},
      {"v1 cpuacct alone is not the cpu controller", "2:cpuacct:/y\n", std::nullopt, std::nullopt,
       std::nullopt},
      {"v1 memory shares its hierarchy", "5:cpuacct,memory:/batch/job7\n", std::nullopt,
       "/batch/job7"},
      {"a path holding a colon", "0::/odd:name/x\n", "/odd:name/x", std::nullopt},
      {"no trailing newline, junk lines", "garbage\n3:memory\n0::/a", "/a", std::nullopt},
      {"a named hierarchy is not v2", "1:name=systemd:/a\n", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CgroupPaths p = ParseProcSelfCgroup(c.text);
    EXPECT_EQ(p.v2, c.v2);
    EXPECT_EQ(p.v1Memory, c.v1);
    EXPECT_EQ(p.v1Cpu, c.v1Cpu);
  }
}

TEST(MachineMemory, LimitValues) {
  struct Case {
    const char* text;
    std::optional<uint64_t> limit;
  };
  // An empty optional means "no limit to apply", so a bad text can never be taken for a limit of
  // zero. 9223372036854771712 is 2^63 - 4096: it fits in 64 bits, so it has to be recognised as
  // unlimited by its size, not by an overflow. Blanks around the digits are accepted, a unit after
  // them is not.
  const std::vector<Case> cases = {
      {"3221225472\n", 3 * GiB},
      {"max\n", std::nullopt},                  // v2: no limit
      {"9223372036854771712\n", std::nullopt},  // v1: no limit
      {"0\n", std::nullopt},                    // not a usable limit
      {"", std::nullopt},
      {"12 MB\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"99999999999999999999999\n", std::nullopt},  // overflow
      {"  1048576  ", 1u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLimit(c.text), c.limit);
  }
}

TEST(MachineMemory, MemAvailable) {
  struct Case {
    const char* text;
    std::optional<uint64_t> bytes;
  };
  // The figure counts only with the unit kB and is multiplied by 1024, so "2 kB" gives 2048. A
  // longer name that merely starts the same way must not end the search, as the last row shows.
  const std::vector<Case> cases = {
      {"MemTotal:       24000000 kB\nMemFree:  1 kB\nMemAvailable:   22159144 kB\n",
       22159144ull * 1024},
      {"MemTotal:       24000000 kB\n", std::nullopt},  // kernels before 3.14
      {"MemAvailable:   abc kB\n", std::nullopt},
      {"MemAvailable: 12 MB\n", std::nullopt},
      {"MemAvailableX: 12 kB\nMemAvailable: 2 kB\n", 2048},  // the exact name only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMemAvailable(c.text), c.bytes);
  }
}

TEST(MachineMemory, LimitFilesGoUpToTheRoot) {
  CgroupPaths p;
  p.v2 = "/a/b";
  // The trailing slash must not produce an extra level or a doubled slash in the paths below.
  p.v1Memory = "/x/";
  // The order is part of the check: the v2 group, then its parents up to the root, then the same
  // walk for v1 under its own "memory" folder and file name.
  EXPECT_EQ(LimitFiles(p, "/cg"),
            (std::vector<std::string>{"/cg/a/b/memory.max", "/cg/a/memory.max", "/cg/memory.max",
                                      "/cg/memory/x/memory.limit_in_bytes",
                                      "/cg/memory/memory.limit_in_bytes"}));
  // A group at the root lists its file once, not once as the group and again as the root.
  EXPECT_EQ(LimitFiles(CgroupPaths{"/", std::nullopt, std::nullopt}, "/cg"),
            (std::vector<std::string>{"/cg/memory.max"}));
  EXPECT_TRUE(LimitFiles(CgroupPaths{}, "/cg").empty());
}

TEST(MachineMemory, TheSmallestOfEverythingKnown) {
  using Files = std::map<std::string, std::string>;
  const std::string v2Self = "0::/svc/run\n";
  const std::string meminfo = "MemAvailable: 20971520 kB\n";  // 20 GiB
  struct Case {
    const char* name;
    Files files;
    // What the caller already knows, such as physical memory or a process limit; 0 stands for
    // unknown and must not win as the smallest value.
    uint64_t known;
    uint64_t expected;
  };
  // The result is the minimum over the known value, MemAvailable and every limit file on the way
  // up. In the parent row the group itself says "max", its parent 2147483648 and the root "max",
  // so 2 GiB wins over the known 24 GiB.
  const std::vector<Case> cases = {
      {"nothing readable", {}, 0, 0},
      {"physical memory only", {}, 24 * GiB, 24 * GiB},
      {"MemAvailable below physical", {{"/proc/meminfo", meminfo}}, 24 * GiB, 20 * GiB},
      {"the group's own limit",
       {{"/proc/self/cgroup", v2Self},
        {"/sys/fs/cgroup/svc/run/memory.max", "3221225472\n"},
        {"/proc/meminfo", meminfo}},
       24 * GiB,
       3 * GiB},
      {"a parent's limit is lower",
       {{"/proc/self/cgroup", v2Self},
        {"/sys/fs/cgroup/svc/run/memory.max", "max\n"},
        {"/sys/fs/cgroup/svc/memory.max", "2147483648\n"},
        {"/sys/fs/cgroup/memory.max", "max\n"}},
       24 * GiB,
       2 * GiB},
      {"only the namespace root's file (a container)",
       {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/memory.max", "1073741824\n"}},
       24 * GiB,
       1 * GiB},
      {"cgroup v1 memory controller",
       {{"/proc/self/cgroup", "4:memory:/job\n0::/\n"},
        {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "4294967296\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       24 * GiB,
       4 * GiB},
      {"a process limit below everything", {{"/proc/meminfo", meminfo}}, 1 * GiB, 1 * GiB},
      {"unknown physical memory, a group limit",
       {{"/proc/self/cgroup", v2Self}, {"/sys/fs/cgroup/svc/run/memory.max", "3221225472\n"}},
       0,
       3 * GiB},
      {"no limit anywhere",
       {{"/proc/self/cgroup", v2Self}, {"/sys/fs/cgroup/svc/run/memory.max", "max\n"}},
       24 * GiB,
       24 * GiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files = c.files;
    // Serves files from the map alone, so the result does not depend on the machine running the
    // test. A path not in the map reads as a file that cannot be opened.
    const FileReader read = [&files](const std::string& path) -> std::optional<std::string> {
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    // No root folder is passed, so the default applies, which is why the map's keys start with
    // /sys/fs/cgroup.
    EXPECT_EQ(AvailableMemory(read, c.known), c.expected);
  }
  // The real machine: something between a megabyte and everything there is.
  const uint64_t here = MachineMemory();
  // Only a floor of 1 MiB is asserted, since the figure differs from machine to machine; a result
  // of 0 would fail here.
  EXPECT_GT(here, 1u << 20);
}

}  // namespace
}  // namespace tessaly::machine
