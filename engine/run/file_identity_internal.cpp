/*
 * Matches paths to input images or written outputs by device and inode; a path that cannot be
 * examined matches nothing.
 */
#include "engine/run/file_identity_internal.h"

#include <sys/stat.h>

#include <algorithm>

namespace tessaly::internal {

InputFiles::InputFiles(const PathList& paths) {
  rows_.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    // Images that cannot be examined are skipped, so each entry carries its list row.
    if (stat(paths.at(i).c_str(), &st) == 0) rows_.push_back({st.st_dev, st.st_ino, i});
  }
  rows_.shrink_to_fit();
  std::sort(rows_.begin(), rows_.end());
}

int InputFiles::RowOf(const std::string& output) const {
  struct stat st {};
  if (stat(output.c_str(), &st) != 0) return -1;
  // Row 0 sorts no later than any real row: for a file at rows 2 and 5 the search finds 2.
  const File key{st.st_dev, st.st_ino, 0};
  auto it = std::lower_bound(rows_.begin(), rows_.end(), key);
  if (it == rows_.end() || it->dev != key.dev || it->ino != key.ino) return -1;
  return static_cast<int>(it->row);
}

void WrittenFiles::Add(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) files_.insert({st.st_dev, st.st_ino});
}

bool WrittenFiles::Contains(const std::string& path) const {
  // Unlike in Add, a symbolic link is not followed, so one to a written file does not match.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && files_.count({st.st_dev, st.st_ino}) != 0;
}

}  // namespace tessaly::internal
