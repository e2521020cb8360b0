/*
 * Finds the smallest memory bound on the process. MachineMemory starts from the physical memory
 * and the process's own resource limits, and AvailableMemory lowers that by each cgroup limit file
 * and by MemAvailable. ParseProcSelfCgroup and GroupAndAncestors supply the group paths, which the
 * core count uses too. Throughout, nullopt means a source sets no bound, while a total of 0 means
 * nothing is known yet.
 */
#include "base/machine_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessaly::machine {

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A whole decimal number, nothing else.
std::optional<uint64_t> ParseNumber(const std::string& text) {
  // UINT64_MAX has 20 digits, so longer text is refused even if it only has leading zeros.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before the multiplication, because an unsigned overflow would wrap silently to a
    // small, believable limit.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::string> GroupAndAncestors(std::string path) {
  std::vector<std::string> out;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    // Pushed before the test for empty, so the root is listed even when the path was "/" or empty.
    // The root is "" so that callers can append "/file" without doubling the slash.
    out.push_back(path);
    if (path.empty()) break;
    const size_t slash = path.find_last_of('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
  }
  return out;
}

CgroupPaths ParseProcSelfCgroup(const std::string& text) {
  CgroupPaths paths;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-ID:controller-list:path; the path may itself hold colons.
    const size_t first = line.find(':');
    if (first == std::string::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      paths.v2 = path;
      continue;
    }
    // Controllers can share a line: "4:cpu,cpuacct:/a" sets v1Cpu to "/a". Whole names are
    // compared, so "cpuacct" or "cpuset" alone does not count as "cpu".
    std::istringstream list(controllers);
    std::string controller;
    while (std::getline(list, controller, ',')) {
      if (controller == "memory") paths.v1Memory = path;
      if (controller == "cpu") paths.v1Cpu = path;
    }
  }
  return paths;
}

// Limit files end in a newline, hence the trim. Zero is returned as no limit, because
// AvailableMemory reads 0 as unknown.
std::optional<uint64_t> ParseLimit(const std::string& text) {
  const std::string value = Trim(text);
  if (value == "max") return std::nullopt;
  const std::optional<uint64_t> n = ParseNumber(value);
  // cgroup v1 writes PAGE_COUNTER_MAX pages (some 2^63 bytes) for none.
  if (!n || *n == 0 || *n >= (1ull << 62)) return std::nullopt;
  return n;
}

std::optional<uint64_t> ParseMemAvailable(const std::string& meminfo) {
  std::istringstream in(meminfo);
  std::string line;
  while (std::getline(in, line)) {
    // A match at position 0 only, so this is a prefix test; 13 below is the length of the prefix.
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::string number;
    std::string unit;
    fields >> number >> unit;
    const std::optional<uint64_t> n = ParseNumber(number);
    if (!n) return std::nullopt;
    if (unit == "kB") {
      if (*n > UINT64_MAX / 1024) return std::nullopt;
      return *n * 1024;
    }
    // A number with no unit is taken as bytes; a unit other than kB gives nullopt rather than a
    // wrongly scaled value.
    return unit.empty() ? n : std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> LimitFiles(const CgroupPaths& paths, const std::string& root) {
  std::vector<std::string> files;
  if (paths.v2) {
    for (const std::string& p : GroupAndAncestors(*paths.v2))
      files.push_back(root + p + "/memory.max");
  }
  if (paths.v1Memory) {
    for (const std::string& p : GroupAndAncestors(*paths.v1Memory)) {
      files.push_back(root + "/memory" + p + "/memory.limit_in_bytes");
    }
  }
  return files;
}

uint64_t AvailableMemory(const FileReader& read, uint64_t known) {
  uint64_t best = known;
  auto take = [&](std::optional<uint64_t> limit) {
    // While best is 0 the first limit replaces it; after that only smaller ones do. With 8 GiB
    // known, limits of 4 and 2 GiB leave 2 GiB.
    if (limit && (best == 0 || *limit < best)) best = *limit;
  };
  if (const std::optional<std::string> cgroup = read("/proc/self/cgroup")) {
    for (const std::string& file : LimitFiles(ParseProcSelfCgroup(*cgroup))) {
      if (const std::optional<std::string> text = read(file)) take(ParseLimit(*text));
    }
  }
  if (const std::optional<std::string> meminfo = read("/proc/meminfo")) {
    take(ParseMemAvailable(*meminfo));
  }
  return best;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // Copies to the end of the stream instead of asking for the size, which /proc files report as 0.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

uint64_t MachineMemory() {
  uint64_t physical = 0;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    // Widened before multiplying, since the product can exceed a 32-bit long.
    physical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    // The soft limit is the one the kernel enforces. If the physical size is unknown, the first
    // finite limit stands in for it.
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (physical == 0 || limit.rlim_cur < physical)) {
      physical = static_cast<uint64_t>(limit.rlim_cur);
    }
  }
  return AvailableMemory(ReadWholeFile, physical);
}

}  // namespace tessaly::machine
