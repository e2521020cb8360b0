// The memory this process may use: the smallest of the physical memory,
// its address-space and data limits (setrlimit, prlimit), the limits of
// the control groups it belongs to (its own and every one above it,
// cgroup v2 and v1) and what the kernel reports as available.
// The readers are pure functions over the files' contents; MachineMemory
// reads the real files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::machine {

// The process's control groups as /proc/self/cgroup lists them: the v2
// path (the "0::" line) and the paths of the v1 memory and cpu
// controllers.
struct CgroupPaths {
  std::optional<std::string> v2;
  std::optional<std::string> v1Memory;
  std::optional<std::string> v1Cpu;
};
CgroupPaths ParseProcSelfCgroup(const std::string& text);

// A group's path and those of every group above it, the root last:
// "/a/b" gives "/a/b", "/a", "" (the root).
std::vector<std::string> GroupAndAncestors(std::string path);

// A limit file's value: memory.max ("max" = none) or
// memory.limit_in_bytes (v1 writes a huge number for none). nullopt when
// there is no limit or the text is not a number.
std::optional<uint64_t> ParseLimit(const std::string& text);

// MemAvailable of /proc/meminfo, in bytes.
std::optional<uint64_t> ParseMemAvailable(const std::string& meminfo);

// The limit files that apply, from the process's own group up to the root
// of each hierarchy under `root` (normally /sys/fs/cgroup).
std::vector<std::string> LimitFiles(const CgroupPaths& paths,
                                    const std::string& root = "/sys/fs/cgroup");

// A file's whole content, or nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
// The real one.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The smallest of `known` (0 = unknown: the physical memory and the
// process's own limits), every group limit and MemAvailable, reading
// through `read`; 0 when nothing is known.
uint64_t AvailableMemory(const FileReader& read, uint64_t known);

// The same from the real files, the physical memory and the process's
// RLIMIT_AS and RLIMIT_DATA.
uint64_t MachineMemory();

}  // namespace tessaly::machine
