// What the two PNG benchmark tools share: their command line
// (REPEAT FILE...) and the median of their timings.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tessaly::png_bench {

// The REPEAT count, or 0 once the usage is printed.
inline int RepeatFromArgs(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s REPEAT FILE...\n", argv[0]);
    return 0;
  }
  return std::atoi(argv[1]);
}

// The middle figure; the mean of the middle two when their count is even.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  if (n == 0) return 0;
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace tessaly::png_bench
