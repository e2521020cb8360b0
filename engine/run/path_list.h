// The run's list of image paths, in list order, kept as one block of bytes
// and one end offset a path: a list of ten thousand long names takes their
// bytes and 8 more each, where a vector of strings takes a 32-byte string
// and a heap block of its own for every name longer than 15 bytes. Or, for
// paths that are held anyway (a process's arguments), only a pointer to
// each, read where it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class PathList {
 public:
  PathList() = default;
  explicit PathList(const std::vector<std::string>& paths);
  // The strings `paths` points to, each up to its NUL, read in place: they
  // must outlive the list and stay unchanged.
  static PathList Borrowing(std::vector<const char*> paths);

  // Adds `path` (any bytes, NUL included) after the last one; not to a
  // list that borrows its paths (throws std::logic_error).
  void Add(std::string_view path);
  // Gives back what growing left unused, once the list is complete.
  void ShrinkToFit();

  size_t size() const { return borrowed_.empty() ? ends_.size() : borrowed_.size(); }
  bool empty() const { return size() == 0; }
  // Path `i` (i < size()), valid while the list lives unchanged.
  std::string_view operator[](size_t i) const {
    if (!borrowed_.empty()) return borrowed_[i];
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  // Path `i` as a string; throws std::out_of_range past the end.
  std::string at(size_t i) const;

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
  std::vector<const char*> borrowed_;  // not empty: the list is these strings
};

}  // namespace tessaly
