/*
 * Fills a list with two storages, where a non-empty borrowed_ decides which is read: Add appends
 * the bytes, then records the new end, so "ab" and "c" give the ends 2 and 3.
 */
#include "engine/run/path_list.h"

#include <stdexcept>
#include <utility>

namespace tessaly {

PathList::PathList(const std::vector<std::string>& paths) {
  size_t total = 0;
  // Summed first so that the byte block is reserved once instead of growing path by path.
  for (const std::string& p : paths) total += p.size();
  bytes_.reserve(total);
  ends_.reserve(paths.size());
  for (const std::string& p : paths) Add(p);
}

PathList PathList::Borrowing(std::vector<const char*> paths) {
  PathList list;
  list.borrowed_ = std::move(paths);
  return list;
}

void PathList::Add(std::string_view path) {
  // An added path would never be seen here, as size() and operator[] then read only borrowed_.
  if (!borrowed_.empty()) throw std::logic_error("PathList: a path added to borrowed paths");
  bytes_.append(path);
  ends_.push_back(bytes_.size());
}

void PathList::ShrinkToFit() {
  bytes_.shrink_to_fit();
  ends_.shrink_to_fit();
  borrowed_.shrink_to_fit();
}

std::string PathList::at(size_t i) const {
  if (i >= size()) {
    throw std::out_of_range("PathList: no path " + std::to_string(i) + " of " +
                            std::to_string(size()));
  }
  return std::string((*this)[i]);
}

}  // namespace tessaly
