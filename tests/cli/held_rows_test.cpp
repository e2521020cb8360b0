// The rows a host holds back: whatever is added, changed at the end or let
// go at the front, they read back as a plain list of them would; a folder
// of photos (every row decoded and done with one page) takes one entry.
#include "cli/held_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessaly::cli {
namespace {

using Row = HeldRows::Row;

bool Same(const Row& a, const Row& b) {
  return a.row == b.row && a.pages == b.pages && a.failed == b.failed && a.done == b.done &&
         a.failedLate == b.failedLate;
}

void ExpectHolds(const HeldRows& held, const std::vector<Row>& want, int step) {
  std::vector<Row> got;
  held.ForEach([&](const Row& r) { got.push_back(r); });
  ASSERT_EQ(got.size(), want.size()) << "step " << step;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(Same(got[i], want[i])) << "step " << step << ", row " << i;
  }
  EXPECT_EQ(held.empty(), want.empty());
  if (!want.empty()) {
    EXPECT_TRUE(Same(held.Last(), want.back())) << "step " << step;
    EXPECT_TRUE(Same(held.Front(), want.front())) << "step " << step;
  }
}

TEST(HeldRowsTest, ReadBackAsAPlainListWhateverIsDone) {
  // Rows as a run reports them: each added undecided or failed, then its
  // pages and last frame, or a late failure, told to the last one; from
  // time to time the front let go.
  std::mt19937 random(7);
  HeldRows held;
  std::vector<Row> model;
  int next = 0;
  for (int step = 0; step < 4000; ++step) {
    const auto pick = random() % 10;
    if (model.empty() || pick < 4) {
      Row r;
      r.row = next++;
      r.failed = random() % 8 == 0;
      r.done = r.failed;
      held.Add(r);
      model.push_back(r);
    } else if (pick < 8) {
      Row r = model.back();
      if (pick == 7) {
        r.failed = true;
        r.failedLate = true;
      } else {
        r.pages += static_cast<int>(random() % 3);
        r.done = random() % 4 != 0;
      }
      held.SetLast(r);
      model.back() = r;
    } else {
      held.PopFront();
      model.erase(model.begin());
    }
    ExpectHolds(held, model, step);
    if (HasFailure()) return;
  }
  held.Clear();
  EXPECT_TRUE(held.empty());
}

TEST(HeldRowsTest, AFolderOfPhotosTakesOneEntry) {
  HeldRows held;
  for (int row = 0; row < 10000; ++row) {
    Row r;
    r.row = row;
    held.Add(r);
    r.pages = 1;
    r.done = true;
    held.SetLast(r);
  }
  EXPECT_EQ(held.RunCount(), 1u);
  int seen = 0;
  held.ForEach([&](const Row& r) {
    EXPECT_EQ(r.row, seen);
    EXPECT_EQ(r.pages, 1);
    ++seen;
  });
  EXPECT_EQ(seen, 10000);
  // One that failed splits the run; the rows after it join again.
  Row failed;
  failed.row = 10000;
  failed.failed = failed.done = true;
  held.Add(failed);
  Row photo;
  photo.row = 10001;
  photo.pages = 1;
  photo.done = true;
  held.Add(photo);
  photo.row = 10002;
  held.Add(photo);
  EXPECT_EQ(held.RunCount(), 3u);
}

}  // namespace
}  // namespace tessaly::cli
