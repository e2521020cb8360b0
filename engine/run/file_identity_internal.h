// Files by identity (device and inode), so that two spellings of one file
// (a link, a file system that ignores letter case) count as one.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/path_list.h"

namespace tessaly::internal {

// The images of the list by identity (links followed), so that an output
// naming one of them, under any name, is found. 24 bytes an image.
class InputFiles {
 public:
  explicit InputFiles(const PathList& paths);
  // The first row whose image is the file at `output`, or -1.
  int RowOf(const std::string& output) const;

 private:
  // Sorted by identity, then row: the first of a file's rows comes first.
  struct File {
    dev_t dev;
    ino_t ino;
    size_t row;
    auto operator<=>(const File&) const = default;
  };
  std::vector<File> rows_;
};

// The files a run has written.
class WrittenFiles {
 public:
  void Add(const std::string& path);
  bool Contains(const std::string& path) const;

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

}  // namespace tessaly::internal
