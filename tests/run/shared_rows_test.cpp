// The run's list of rows: paths kept whole whatever bytes they hold, and a
// host that keeps its rows as a shared list has the run read that list
// where it is (no path copied through RowPath, no reference kept after the
// run), in both output modes and for the output-is-an-image check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/path_list.h"
#include "tests/cli/pdf_readers.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

TEST(PathListTest, EveryPathComesBackByteForByte) {
  const std::vector<std::string> paths = {
      "",
      "a",
      "/photos/IMG_0001.JPG",
      std::string(300, 'x') + ".png",
      std::string("nul\0inside", 10),
      "\xFF\xFE not UTF-8",
      "line\nbreak",
      "",
  };
  PathList built(paths);
  PathList added;
  for (const std::string& p : paths) added.Add(p);
  added.ShrinkToFit();
  for (const PathList* list : {&built, &added}) {
    ASSERT_EQ(list->size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ((*list)[i], paths[i]) << i;
      EXPECT_EQ(list->at(i), paths[i]) << i;
    }
    EXPECT_THROW(list->at(paths.size()), std::out_of_range);
  }
  EXPECT_TRUE(PathList().empty());
  EXPECT_THROW(PathList().at(0), std::out_of_range);
}

// Paths held elsewhere (a process's arguments) are read where they are.
TEST(PathListTest, BorrowedPathsAreReadInPlace) {
  const char* const held[] = {"/photos/IMG_0001.JPG", "", "\xFF\xFE not UTF-8", "-"};
  const PathList list =
      PathList::Borrowing(std::vector<const char*>(std::begin(held), std::end(held)));
  ASSERT_EQ(list.size(), std::size(held));
  for (size_t i = 0; i < std::size(held); ++i) {
    EXPECT_EQ(list[i].data(), held[i]) << i;
    EXPECT_EQ(list.at(i), held[i]) << i;
  }
  EXPECT_THROW(list.at(std::size(held)), std::out_of_range);
  PathList grown = PathList::Borrowing({held[0]});
  EXPECT_THROW(grown.Add("more"), std::logic_error);
  EXPECT_TRUE(PathList::Borrowing({}).empty());
}

// Offers its rows whole and counts what the run reads one by one.
class SharingHost : public RunHost {
 public:
  explicit SharingHost(const std::vector<std::string>& paths)
      : rows(std::make_shared<const PathList>(paths)) {}

  std::shared_ptr<const PathList> rows;
  mutable int pathsRead = 0;
  std::vector<RowStatus> statuses;
  std::vector<RunNotice> notices;

  int RowCount() const override { return static_cast<int>(rows->size()); }
  std::string RowPath(int row) const override {
    ++pathsRead;
    return rows->at(static_cast<size_t>(row));
  }
  std::shared_ptr<const PathList> SharedRows() const override { return rows; }
  void SetRowStatus(int, RowStatus status) override { statuses.push_back(status); }
  bool Ask(const RunQuestion&) override { return true; }
  void Notify(const RunNotice& n) override { notices.push_back(n); }
  void ShowOutput(const std::string&) override {}
};

class SharedRowsTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  RunOptions options;
  ConversionSettings settings;
  std::vector<std::string> rows;

  void SetUp() override {
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "in");
    options.tempRoot = (dir / "tmp").string();
    options.jobs = 2;
    test::WriteTestJpeg((dir / "in" / "first.jpg").string(), 40, 30, 3);
    test::WriteTestJpeg((dir / "in" / "third.jpg").string(), 30, 40, 1);
    // A good row, a folder (fails), another good row.
    rows = {(dir / "in" / "first.jpg").string(), (dir / "in").string(),
            (dir / "in" / "third.jpg").string()};
  }
};

TEST_F(SharedRowsTest, SingleFileRunReadsTheHostsList) {
  SharingHost host(rows);
  settings.outputPath = (dir / "out.pdf").string();
  const RunResult r = ConversionRun(host, settings, options).OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Completed) << r.error;
  EXPECT_EQ(host.pathsRead, 0);
  EXPECT_EQ(host.rows.use_count(), 1) << "the run keeps no reference to the list";
  EXPECT_EQ(host.statuses, (std::vector<RowStatus>{RowStatus::Success, RowStatus::LoadFailed,
                                                   RowStatus::Success}));
  EXPECT_EQ(test::PdfPageCount(dir / "out.pdf"), 2);
  EXPECT_EQ(test::PdfOutline(dir / "out.pdf").titles,
            (std::vector<std::string>{"first.jpg", "third.jpg"}));
}

TEST_F(SharedRowsTest, SeparateFilesRunReadsTheHostsList) {
  SharingHost host(rows);
  settings.outputType = 1;
  fs::create_directories(dir / "out");
  settings.outputPath = (dir / "out").string() + "/";
  const RunResult r = ConversionRun(host, settings, options).OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Completed) << r.error;
  EXPECT_EQ(host.pathsRead, 0);
  EXPECT_EQ(host.rows.use_count(), 1);
  EXPECT_EQ(test::PdfPageCount(dir / "out" / "first.pdf"), 1);
  EXPECT_EQ(test::PdfPageCount(dir / "out" / "third.pdf"), 1);
}

// The output named as one of the images, through a hard link: refused, the
// notice naming the row's path as the list holds it.
TEST_F(SharedRowsTest, OutputThatIsAnImageIsFoundInTheSharedList) {
  const fs::path link = dir / "link.pdf";
  fs::create_hard_link(rows[2], link);
  SharingHost host(rows);
  settings.outputPath = link.string();
  const RunResult r = ConversionRun(host, settings, options).OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Refused);
  EXPECT_EQ(host.pathsRead, 0);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::OutputIsInput);
  EXPECT_EQ(host.notices[0].input, rows[2]);
  EXPECT_EQ(host.notices[0].row, 2);
  EXPECT_EQ(test::ReadFile(link), test::ReadFile(rows[2]));
}

}  // namespace
}  // namespace tessaly
