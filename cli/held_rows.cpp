/*
 * Packs the held rows into runs of consecutive numbers in one state, shrinking a run from either
 * end and dropping it before its count reaches zero.
 */
#include "cli/held_rows.h"

namespace tessaly::cli {

bool HeldRows::Continues(const Run& run, const Row& row) {
  const Row& a = run.first;
  return row.row == a.row + run.count && row.pages == a.pages && row.failed == a.failed &&
         row.done == a.done && row.failedLate == a.failedLate;
}

HeldRows::Row HeldRows::Last() const {
  const Run& run = runs_.back();
  Row r = run.first;
  r.row += run.count - 1;
  return r;
}

void HeldRows::SetLast(const Row& state) {
  Row r = state;
  r.row = Last().row;
  if (runs_.back().count > 1) {
    --runs_.back().count;
  } else {
    runs_.pop_back();
  }
  // Rows 4 to 6 in one run, the last changed, become a run of 4 to 5 and one of 6.
  Add(r);
}

void HeldRows::Add(const Row& row) {
  if (!runs_.empty() && Continues(runs_.back(), row)) {
    ++runs_.back().count;
  } else {
    runs_.push_back(Run{row, 1});
  }
}

void HeldRows::PopFront() {
  Run& run = runs_.front();
  if (run.count > 1) {
    ++run.first.row;
    --run.count;
  } else {
    runs_.pop_front();
  }
}

}  // namespace tessaly::cli
