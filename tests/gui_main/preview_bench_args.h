// What the preview benchmark tools share: their command line
// ([--runs N] FILE...) and the median of their figures.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace tessaly::preview_bench {

struct BenchArgs {
  int runs = 0;
  QStringList files;
};

// `runs` is the count when the command line gives no --runs.
inline BenchArgs ParseBenchArgs(int argc, char** argv, int runs) {
  BenchArgs args{runs, {}};
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == "--runs" && i + 1 < argc) {
      args.runs = QString::fromLocal8Bit(argv[++i]).toInt();
    } else {
      args.files << a;
    }
  }
  return args;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace tessaly::preview_bench
