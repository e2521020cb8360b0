// The rows whose lines a host holds back until what became of their pages
// is settled, in list order. A single-file run holds every row until it
// ends; consecutive rows in the same state (decoded, every frame dealt
// with, one page each, as a folder of photos gives them) share one entry,
// so that ten thousand rows take a few bytes rather than a record each.
#pragma once

#include <cstddef>
#include <deque>

namespace tessaly::cli {

class HeldRows {
 public:
  struct Row {
    int row = -1;
    int pages = 0;            // pages handed to the writer for it
    bool failed = false;      // could not be decoded (or a later frame of it)
    bool done = false;        // every frame dealt with
    bool failedLate = false;  // decoded, then a later frame failed
  };

  bool empty() const { return runs_.empty(); }
  // The last row held (not empty()).
  Row Last() const;
  // Gives the last row held (not empty()) a new state.
  void SetLast(const Row& state);
  // Holds `row` after the last.
  void Add(const Row& row);
  // The first row held (not empty()), and letting it go.
  Row Front() const { return runs_.front().first; }
  void PopFront();
  void Clear() { runs_.clear(); }
  // Calls f(row) for every row held, in order.
  template <class F>
  void ForEach(F f) const {
    for (const Run& run : runs_) {
      Row r = run.first;
      for (int i = 0; i < run.count; ++i, ++r.row) f(r);
    }
  }
  // How many entries hold the rows.
  size_t RunCount() const { return runs_.size(); }

 private:
  // Rows first.row to first.row + count - 1, all in first's state.
  struct Run {
    Row first;
    int count = 1;
  };
  // Whether `row` can join `run` as its next row.
  static bool Continues(const Run& run, const Row& row);
  std::deque<Run> runs_;
};

}  // namespace tessaly::cli
