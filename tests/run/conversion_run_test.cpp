// The conversion run at engine level, with a host that records every event:
// the empty list, the declined overwrite, the private temporary folder,
// cancelling and failing mid-run, and the parallel run against the serial one.
#include "engine/run/conversion_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/frame_pipeline.h"
#include "engine/run/messages.h"
#include "engine/run/temp_folder.h"
#include "tests/cli/pdf_readers.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

class FakeHost : public RunHost {
 public:
  std::vector<std::string> rows;
  // Holds the latest text per row, since a later status replaces the earlier one. A row without an
  // entry was never given a status, which some tests check with count() or empty().
  std::map<int, std::string> statuses;  // row -> text
  // Takes status changes, questions and notices. ShowOutput and OnProgress leave no entry here, so
  // a test that cares about them looks at `shown` or sets a hook.
  std::vector<std::string> events;      // everything, in order
  std::vector<RunNotice> notices;
  // Both questions are answered no unless a test says otherwise, so a run that meets an existing
  // file is declined by default.
  bool overwriteAnswer = false;
  bool closingAnswer = false;
  std::vector<std::string> shown;
  // The hooks run inside the host callbacks, in the middle of the run, so they can look at the
  // temporary folder, damage files in it, or throw into the run.
  std::function<void(const RunProgress&)> onProgress;
  std::function<void(int)> onStatus;
  // Negative means the run is not cancelled. With 2, IsCancelled turns true once two progress
  // reports have arrived and stays true, because framesSeen only grows.
  int cancelAfterFrames = -1;
  int framesSeen = 0;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::string RowPath(int row) const override { return rows.at(static_cast<size_t>(row)); }
  void SetRowStatus(int row, RowStatus status) override {
    statuses[row] = messages::StatusText(status);
    events.push_back("status " + std::to_string(row) + " " + statuses[row]);
    if (onStatus) onStatus(row);
  }
  bool Ask(const RunQuestion& q) override {
    events.push_back("ask " + messages::QuestionText(q));
    const bool replace = q.kind == QuestionKind::Overwrite || q.kind == QuestionKind::ReplaceNonPdf;
    return replace ? overwriteAnswer : closingAnswer;
  }
  void Notify(const RunNotice& n) override {
    notices.push_back(n);
    events.push_back("notice " + messages::NoticeText(n));
  }
  void ShowOutput(const std::string& folder) override { shown.push_back(folder); }
  void OnProgress(const RunProgress& p) override {
    ++framesSeen;
    if (onProgress) onProgress(p);
  }
  bool IsCancelled() override { return cancelAfterFrames >= 0 && framesSeen >= cancelAfterFrames; }
};

// Gives each test its own scratch folder with the temporary root inside it. Tests that count the
// entries of `dir` therefore have to count tmp/ too.
class ConversionRunTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Initialised from `dir`, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  fs::path tmp = dir / "tmp";
  ConversionSettings settings;
  RunOptions options;

  void SetUp() override {
    fs::create_directories(tmp);
    options.tempRoot = tmp.string();
    // Two workers by default, so most tests here go through parallel preparation; tests that
    // depend on another count set it themselves.
    options.jobs = 2;
    // A fixed date keeps the clock out of the PDFs, which the byte comparison between runs relies
    // on.
    options.output.fixedCreationDate = "D:20090305090700Z";
  }

  // Copies a sample into the scratch folder under the name `as` and returns its path. The new name
  // matters, because output names and bookmarks derive from it. `as` may contain a subfolder, but
  // that folder must exist already, since copy_file does not create it.
  std::string Sample(const std::string& name, const std::string& as) {
    fs::copy_file(test::SamplesDir() / name, dir / as, fs::copy_options::overwrite_existing);
    return (dir / as).string();
  }

  // True only when the run has removed its private folder as well, not just the JPEGs inside it.
  bool TempRootEmpty() const { return fs::is_empty(tmp); }
};

// A PDF needs a page: with none to write, the single-file run writes no
// file, leaves a file already there as it was, says so and asks nothing.
TEST_F(ConversionRunTest, NoPageMeansNoDocumentAndAnExistingFileStaysAsItWas) {
  test::WriteFile(dir / "bad.png", "not an image");
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool existing;
    const char* cause;
  };
  const Case cases[] = {
      {"empty list", {}, false, "the list is empty"},
      {"empty list, old file", {}, true, "the list is empty"},
      {"every row failing",
       {(dir / "bad.png").string(), (dir / "gone.jpg").string()},
       false,
       "no image could be converted"},
      {"every row failing, old file",
       {(dir / "bad.png").string()},
       true,
       "no image could be converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.rows = c.rows;
    host.overwriteAnswer = true;
    host.closingAnswer = true;
    settings.outputPath = (dir / "out.pdf").string();
    fs::remove(settings.outputPath);
    if (c.existing) test::WriteFile(settings.outputPath, "old");
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    EXPECT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(r.outputsWithoutPages, 1);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].kind, NoticeKind::NoPageWritten);
    EXPECT_EQ(host.notices[0].path, settings.outputPath);
    EXPECT_EQ(host.notices[0].cause, c.cause);
    EXPECT_EQ(messages::NoticeText(host.notices[0]).rfind("No page was written", 0), 0u);
    if (c.existing) {
      EXPECT_EQ(test::ReadFile(settings.outputPath), "old");
    } else {
      EXPECT_FALSE(fs::exists(settings.outputPath));
    }
    EXPECT_TRUE(host.shown.empty());
    for (const std::string& e : host.events) {
      EXPECT_EQ(e.find("打开输出文件夹"), std::string::npos);
    }
    EXPECT_TRUE(TempRootEmpty());
    // Only the inputs, tmp/ and the old file: no temporary PDF left.
    auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries, 2 + (c.existing ? 1 : 0));
  }
}

// Unlike the single-file run, an empty list is no reason for a notice here: no document was
// expected, so the closing question is the only event.
TEST_F(ConversionRunTest, EmptyListSeparateFilesWritesNothingAndAsksClosingQuestion) {
  FakeHost host;
  host.closingAnswer = true;
  fs::create_directories(dir / "out");
  // Output type 1 writes one file per frame, and outputPath then names a folder instead of a file.
  settings.outputType = 1;
  settings.outputPath = (dir / "out").string() + "/";
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_EQ(host.events, std::vector<std::string>{"ask Open the output folder."});
  // The host is given the folder without the trailing slash that the setting carries.
  EXPECT_EQ(host.shown, std::vector<std::string>{(dir / "out").string()});
  EXPECT_TRUE(TempRootEmpty());
}

TEST_F(ConversionRunTest, DeclinedOverwriteLeavesStatusesAndFileAlone) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg")};
  host.statuses[0] = "earlier";
  settings.outputPath = (dir / "out.pdf").string();
  test::WriteFile(settings.outputPath, "%PDF-1.3 old");  // an earlier output
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Declined);
  EXPECT_EQ(host.statuses.at(0), "earlier");
  EXPECT_EQ(test::ReadFile(settings.outputPath), "%PDF-1.3 old");
  EXPECT_EQ(host.events,
            std::vector<std::string>{"ask File " + settings.outputPath + " exists, overwrite?"});
  EXPECT_TRUE(TempRootEmpty());
  EXPECT_EQ(run.pageNumber(), 1);
}

TEST_F(ConversionRunTest, TemporaryJpegsLiveInAPrivateFolderUnderTheirNames) {
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "scan.tif"), Sample("01-photo.jpg", "b.jpg")};
  std::set<std::string> seen;
  auto look = [&] {
    ASSERT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1);
    fs::path folder = fs::directory_iterator(tmp)->path();
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(folder)) seen.insert(e.path().filename());
  };
  host.onStatus = [&](int) { look(); };
  host.onProgress = [&](const RunProgress&) { look(); };
  settings.outputPath = (dir / "out.pdf").string();
  options.jobs = 1;
  options.framesInFlight = 8;
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.pagesWritten, 4);
  EXPECT_TRUE(seen.count("ATemp0.jpg"));
  EXPECT_TRUE(seen.count("ATemp1.jpg"));
  for (const auto& name : seen) {
    EXPECT_TRUE(name == "ATemp0.jpg" || name == "ATemp0_1.jpg" || name == "ATemp0_2.jpg" ||
                name == "ATemp1.jpg")
        << name;
  }
  EXPECT_TRUE(TempRootEmpty());
  EXPECT_EQ(run.pageNumber(), 1);
  EXPECT_EQ(run.currentFileName(), "b.jpg");
  EXPECT_EQ(TempJpegName(3, 0), "ATemp3.jpg");
  EXPECT_EQ(TempJpegName(3, 2), "ATemp3_2.jpg");
}

TEST_F(ConversionRunTest, PageNumbersSeenByTheStampsCountWrittenPagesOnly) {
  FakeHost host;
  test::WriteFile(dir / "bad.png", "not an image");
  host.rows = {(dir / "bad.png").string(), Sample("01-photo.jpg", "a.jpg"),
               (dir / "bad.png").string(), Sample("03-pages.tif", "scan.tif")};
  std::vector<int> pageNumbers;
  settings.outputPath = (dir / "out.pdf").string();
  ConversionRun run(host, settings, options);
  host.onProgress = [&](const RunProgress&) { pageNumbers.push_back(run.pageNumber()); };
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.rowsFailed, 2);
  EXPECT_EQ(r.rowsConverted, 2);
  // After each frame: failed rows leave the number alone.
  EXPECT_EQ(pageNumbers, (std::vector<int>{1, 2, 2, 3, 4, 5}));
  EXPECT_EQ(host.statuses.at(0), "载入文件失败");
  EXPECT_EQ(host.statuses.at(1), "成功");
  EXPECT_EQ(host.statuses.at(2), "载入文件失败");
  EXPECT_EQ(host.statuses.at(3), "成功");
  test::Outline o = test::PdfOutline(settings.outputPath);
  EXPECT_EQ(o.titles,
            (std::vector<std::string>{"a.jpg", "scan.tif", "scan.tif(1)", "scan.tif(2)"}));
}

// A temporary JPEG that is no JPEG when the writer reaches it: that frame
// is reported and skipped, the others keep consecutive pages and bookmarks.
TEST_F(ConversionRunTest, UnreadableTemporaryJpegSkipsOnlyThatFrame) {
  // Mode 0 writes one document and mode 1 writes separate files.
  for (int mode : {0, 1}) {
    FakeHost host;
    host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("02-ramp.png", "b.png"),
                 Sample("05-poles.bmp", "c.bmp")};
    // The status of row 1 arrives after its JPEG has been prepared and before the writer reads it.
    // That gap lets the hook swap the content, and it explains why the row still reads as a
    // success below although its only frame fails.
    host.onStatus = [&](int row) {
      if (row != 1) return;
      // The private folder is the one entry under tmp, so the first entry of the iterator is
      // enough.
      fs::path folder = fs::directory_iterator(tmp)->path();
      test::WriteFile(folder / "ATemp1.jpg", "garbage, not a JPEG");
    };
    fs::create_directories(dir / "out");
    settings.outputType = mode;
    settings.outputPath = mode == 0 ? (dir / "out.pdf").string() : (dir / "out").string() + "/";
    // Prints the page number on each page, so the text of the PDF shows how the pages were
    // counted.
    settings.footerText = "~page NO~";
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed) << mode;
    EXPECT_EQ(r.framesFailed, 1);
    EXPECT_EQ(r.pagesWritten, 2);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].kind, NoticeKind::FrameFailed);
    EXPECT_EQ(host.notices[0].path, host.rows[1]);
    EXPECT_EQ(host.notices[0].row, 1);
    EXPECT_EQ(host.statuses.at(1), "成功");
    if (mode == 0) {
      EXPECT_EQ(test::PdfOutline(settings.outputPath).titles,
                (std::vector<std::string>{"a.jpg", "c.bmp"}));
      // c.bmp is the third row but the second page, so its footer has to show 2. A skipped frame
      // that still used a number would make it 3.
      EXPECT_NE(test::PdfPageText(settings.outputPath, 2).find('2'), std::string::npos);
    } else {
      EXPECT_TRUE(fs::exists(dir / "out" / "a.pdf"));
      EXPECT_FALSE(fs::exists(dir / "out" / "b.pdf"));
      EXPECT_TRUE(fs::exists(dir / "out" / "c.pdf"));
    }
    EXPECT_TRUE(TempRootEmpty());
  }
}

TEST_F(ConversionRunTest, CancelBetweenFramesDiscardsTheOutputAndTemporaryFiles) {
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "scan.tif"), Sample("01-photo.jpg", "b.jpg")};
  // The TIFF has three frames, so cancelling after one report stops the run inside the first file,
  // before row 1 is given a status.
  host.cancelAfterFrames = 1;
  settings.outputPath = (dir / "out.pdf").string();
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(settings.outputPath));
  EXPECT_EQ(host.statuses.count(1), 0u);  // never reached
  EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
  // Nothing but the inputs and tmp/ in the output folder.
  auto entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  // The three entries are scan.tif, b.jpg and tmp/; a half-written PDF would make a fourth.
  EXPECT_EQ(entries, 3);
}

// Separate files completed before the cancel stay, and the result names them.
TEST_F(ConversionRunTest, CancelledSeparateRunKeepsTheFilesCompleted) {
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "scan.tif"), Sample("01-photo.jpg", "b.jpg")};
  // Two of the TIFF's three frames are finished when the run stops, which gives scan.pdf and
  // scan_1.pdf but no scan_2.pdf.
  host.cancelAfterFrames = 2;
  fs::create_directories(dir / "out");
  settings.outputType = 1;
  settings.outputPath = (dir / "out").string() + "/";
  std::vector<std::string> progressOutputs;
  host.onProgress = [&](const RunProgress& p) { progressOutputs.push_back(p.output); };
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Cancelled);
  const std::vector<std::string> kept = {(dir / "out" / "scan.pdf").string(),
                                         (dir / "out" / "scan_1.pdf").string()};
  EXPECT_EQ(r.outputs, kept);
  // Each progress report names the file just completed, so the reports and the result must list
  // the same paths in the same order.
  EXPECT_EQ(progressOutputs, kept);
  std::set<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(dir / "out")) onDisk.insert(e.path().string());
  // Comparing with the folder itself also catches a partial third file that the result does not
  // mention.
  EXPECT_EQ(onDisk, std::set<std::string>(kept.begin(), kept.end()));
  EXPECT_TRUE(TempRootEmpty());
}

TEST_F(ConversionRunTest, HostExceptionEndsTheRunCleanly) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("03-pages.tif", "scan.tif")};
  host.onStatus = [](int row) {
    // The exception leaves SetRowStatus in the middle of the run. OnConvert has to catch it, turn
    // it into a notice and a Failed outcome, and still clear away the output and the temporary
    // files.
    if (row == 1) throw std::runtime_error("host gave up");
  };
  settings.outputPath = (dir / "out.pdf").string();
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::RunFailed);
  // Searched for and not compared whole, so the run is free to put words of its own around the
  // exception's text.
  EXPECT_NE(host.notices[0].cause.find("host gave up"), std::string::npos);
  EXPECT_FALSE(fs::exists(settings.outputPath));
  EXPECT_TRUE(TempRootEmpty());
  EXPECT_EQ(run.pageNumber(), 1);
}

TEST_F(ConversionRunTest, UnknownPageSizeRowIsRefusedBeforeAnythingIsWritten) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg")};
  settings.outputPath = (dir / "out.pdf").string();
  settings.pageSizeIndex = 100000;
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Refused);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::SettingsRefused);
  // The notice names the offending setting by its field name. The empty status map below shows
  // that the refusal came before any row was handled.
  EXPECT_EQ(host.notices[0].setting, "pageSizeIndex");
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_FALSE(fs::exists(settings.outputPath));
}

// An output that is one of the images, under whatever name (the same path,
// another spelling, a hard link, a symbolic link), is refused before
// anything is written and without a question; the image stays as it was.
TEST_F(ConversionRunTest, AnOutputThatIsAnImageIsRefusedUnasked) {
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string b = Sample("02-ramp.png", "b.png");
  const std::string bytesA = test::ReadFile(a), bytesB = test::ReadFile(b);
  fs::create_directories(dir / "sub");
  ASSERT_EQ(link(b.c_str(), (dir / "hard.pdf").c_str()), 0);
  fs::create_symlink(a, dir / "soft.pdf");
  struct Case {
    std::string output;
    int row;  // the image it is
  };
  const std::vector<Case> cases = {
      {a, 0},
      {(dir / "sub" / ".." / "b.png").string(), 1},
      {(dir / "hard.pdf").string(), 1},
      {(dir / "soft.pdf").string(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    FakeHost host;
    host.rows = {a, b};
    host.overwriteAnswer = true;
    settings.outputPath = c.output;
    ConversionRun run(host, settings, options);
    const RunResult r = run.OnConvert();
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].kind, NoticeKind::OutputIsInput);
    EXPECT_EQ(host.notices[0].path, c.output);
    EXPECT_EQ(host.notices[0].row, c.row);
    EXPECT_EQ(host.notices[0].input, host.rows[static_cast<size_t>(c.row)]);
    EXPECT_NE(r.error.find(host.rows[static_cast<size_t>(c.row)]), std::string::npos) << r.error;
    EXPECT_EQ(host.events.size(), 1u) << "asked or reported more: " << host.events.back();
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(test::ReadFile(a), bytesA);
    EXPECT_EQ(test::ReadFile(b), bytesB);
    EXPECT_TRUE(TempRootEmpty());
  }
}

// Separate files: a first frame's output that is an image refuses the run
// before anything is written; a later frame's ("x_1.pdf") is not written
// while the others are.
TEST_F(ConversionRunTest, SeparateOutputsThatAreImagesAreNeverWritten) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const std::string y = Sample("01-photo.jpg", "y.jpg");
  const std::string firstFrame = Sample("02-ramp.png", "out/x.pdf");  // a PNG named x.pdf
  {
    FakeHost host;
    host.rows = {y, firstFrame};
    host.overwriteAnswer = true;
    settings.outputType = 1;
    settings.outputPath = out.string() + "/";
    ConversionRun run(host, settings, options);
    const RunResult r = run.OnConvert();
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].kind, NoticeKind::OutputIsInput);
    EXPECT_EQ(host.notices[0].row, 1);
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1)
        << "y.pdf was written before the run was refused";
  }
  fs::remove(firstFrame);
  // The picture of row 1 has a second name: the output of x.tif's frame 1.
  const std::string poles = Sample("05-poles.bmp", "poles.bmp");
  const std::string laterFrame = (out / "x_1.pdf").string();
  ASSERT_EQ(link(poles.c_str(), laterFrame.c_str()), 0);
  const std::string bytes = test::ReadFile(laterFrame);
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "x.tif"), poles};
  host.overwriteAnswer = true;
  ConversionRun run(host, settings, options);
  const RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.outputsRefused, 1);
  EXPECT_EQ(r.outputs,
            (std::vector<std::string>{(out / "x.pdf").string(), (out / "x_2.pdf").string(),
                                      (out / "poles.pdf").string()}));
  ASSERT_GE(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::OutputIsInput);
  EXPECT_EQ(host.notices[0].path, laterFrame);
  EXPECT_EQ(host.notices[0].input, poles);
  EXPECT_EQ(host.notices[0].row, 1);
  EXPECT_EQ(test::ReadFile(laterFrame), bytes);
  EXPECT_TRUE(TempRootEmpty());
}

// An existing output that is not a PDF (by its first bytes) is asked about
// as what it is; a PDF, its header anywhere in the first 1024 bytes, as
// before. Yes replaces either.
TEST_F(ConversionRunTest, AnExistingOutputThatIsNoPdfIsAskedAboutAsWhatItIs) {
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string jpeg = test::ReadFile(a);
  const std::string png = test::ReadFile(test::SamplesDir() / "02-ramp.png");
  struct Case {
    std::string content;
    std::string question;  // with %s for the path
  };
  const std::vector<Case> cases = {
      {"%PDF-1.4\n", "File %s exists, overwrite?"},
      {std::string(1000, ' ') + "%PDF-1.7", "File %s exists, overwrite?"},
      {std::string(1020, ' ') + "%PDF-1.7", "%s is not a PDF: replace it?"},
      {jpeg, "%s is a JPEG picture, not a PDF: replace it?"},
      {png, "%s is a PNG picture, not a PDF: replace it?"},
      {"a letter\n", "%s is not a PDF: replace it?"},
      {"", "%s is not a PDF: replace it?"},
  };
  const std::string out = (dir / "out.x").string();
  for (const Case& c : cases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(c.question + (yes ? " yes" : " no"));
      test::WriteFile(out, c.content);
      FakeHost host;
      host.rows = {a};
      host.overwriteAnswer = yes;
      settings.outputPath = out;
      ConversionRun run(host, settings, options);
      const RunResult r = run.OnConvert();
      ASSERT_FALSE(host.events.empty());
      EXPECT_EQ(host.events[0], "ask " + messages::WithPath(c.question.c_str(), out));
      if (yes) {
        EXPECT_EQ(r.outcome, RunOutcome::Completed);
        EXPECT_EQ(test::PdfPageCount(out), 1);
      } else {
        EXPECT_EQ(r.outcome, RunOutcome::Declined);
        EXPECT_EQ(test::ReadFile(out), c.content);
      }
    }
  }
}

// An output type that is neither 0 nor 1 ends without a question, a status or a notice; the
// outcome is the only sign.
TEST_F(ConversionRunTest, OtherOutputTypesDoNothing) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg")};
  settings.outputPath = (dir / "out.pdf").string();
  settings.outputType = 2;
  ConversionRun run(host, settings, options);
  EXPECT_EQ(run.OnConvert().outcome, RunOutcome::NotStarted);
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(fs::exists(settings.outputPath));
}

// An LZW TIFF of `pages` pages of width x height pixels (1 grey or 3 RGB
// samples), a pattern that differs from page to page.
void WriteTiff(const fs::path& path, int pages, uint32_t width, uint32_t height, int samples) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64u);
    std::vector<uint8_t> row(size_t{width} * static_cast<size_t>(samples));
    for (uint32_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < row.size(); ++x) {
        row[x] = static_cast<uint8_t>((x / 8 + y / 8) * 16 + static_cast<size_t>(page) * 40);
      }
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;

// Many rows and frames through a small window, with every worker count:
// identical bytes, statuses and events.
TEST_F(ConversionRunTest, ParallelPreparationGivesTheSerialOutput) {
  std::vector<std::string> rows;
  test::WriteFile(dir / "bad.gif", "GIF89a broken");
  const char* samples[] = {"01-photo.jpg", "02-ramp.png",  "03-pages.tif",
                           "04-camo.gif",  "05-poles.bmp", "06-bilevel.png"};
  for (int copy = 0; copy < 3; ++copy) {
    for (const char* s : samples) rows.push_back((test::SamplesDir() / s).string());
    rows.push_back((dir / "bad.gif").string());
  }
  settings.footerText = "Page ~page NO~ of ~filename~";
  std::string reference;
  std::vector<std::string> referenceEvents;
  for (int jobs : {1, 2, 3, 5}) {
    FakeHost host;
    host.rows = rows;
    settings.outputPath = (dir / ("out" + std::to_string(jobs) + ".pdf")).string();
    options.jobs = jobs;
    options.framesInFlight = jobs == 5 ? 5 : 0;
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed) << jobs;
    EXPECT_EQ(r.pagesWritten, 3 * 8);
    std::string bytes = test::BytesWithoutDocumentId(settings.outputPath);
    if (reference.empty()) {
      reference = bytes;
      referenceEvents = host.events;
    } else {
      EXPECT_TRUE(bytes == reference) << "jobs " << jobs << " differs from one worker";
      EXPECT_EQ(host.events, referenceEvents) << jobs;
    }
  }
  EXPECT_TRUE(TempRootEmpty());
}

// The machine changes nothing but the speed: one core or sixteen, more
// workers than cores, or a memory that gives room for two workers only,
// give the same bytes, statuses and events.
TEST_F(ConversionRunTest, TheMachineChangesNothingButTheSpeed) {
  WriteTiff(dir / "scan.tif", 1, 1600, 1200, 3);
  WriteTiff(dir / "pages.tif", 3, 1600, 1200, 3);
  std::vector<std::string> rows;
  for (int copy = 0; copy < 3; ++copy) {
    for (const char* s : {"01-photo.jpg", "02-ramp.png", "03-pages.tif", "04-camo.gif"}) {
      rows.push_back((test::SamplesDir() / s).string());
    }
    rows.push_back((dir / "scan.tif").string());
    rows.push_back((dir / "pages.tif").string());
  }
  settings.footerText = "Page ~page NO~ of ~filename~";
  struct Case {
    const char* name;
    Machine machine;
    int jobs;  // 0: as many as the machine gives
  };
  const Case cases[] = {
      {"one core", {1, 24 * kGiB}, 0},
      {"sixteen cores", {16, 24 * kGiB}, 0},
      {"sixty-four workers on two cores", {2, 24 * kGiB}, 64},
      {"sixteen cores in 512 MiB", {16, 512 * kMiB}, 0},
      {"sixteen workers asked for in 512 MiB", {16, 512 * kMiB}, 16},
  };
  std::string reference;
  std::vector<std::string> referenceEvents;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.rows = rows;
    settings.outputPath = (dir / (std::string(c.name) + ".pdf")).string();
    options.jobs = c.jobs;
    options.machine = c.machine;
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.rowsFailed, 0);
    EXPECT_EQ(r.pagesWritten, 3 * (1 + 1 + 3 + 1 + 1 + 3));
    const std::string bytes = test::BytesWithoutDocumentId(settings.outputPath);
    if (reference.empty()) {
      reference = bytes;
      referenceEvents = host.events;
    } else {
      EXPECT_TRUE(bytes == reference) << "differs from one core";
      EXPECT_EQ(host.events, referenceEvents);
    }
  }
  EXPECT_TRUE(TempRootEmpty());
}

// The frames of a multi-frame file that cannot be decoded give no page; in
// separate-files mode that frame's file is not written at all, and the row,
// reached as decoded, fails with the first such frame's cause.
TEST_F(ConversionRunTest, SeparateFilesWithoutAPageAreNotWritten) {
  // A three-frame GIF whose second image ends before its first pixel:
  // frames 1 and 2 (drawn over it) cannot be decoded.
  const std::string image = std::string("\x2C\0\0\0\0\x01\0\x01\0\0", 10);
  const std::string gif = std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xFF\xFF\xFF", 19) + image +
                          std::string("\x02\x02\x44\x01\0", 5) + image +
                          std::string("\x02\x01\x2C\0", 4) + image +
                          std::string("\x02\x02\x44\x01\0", 5) + "\x3B";
  test::WriteFile(dir / "anim.gif", gif);
  FakeHost host;
  host.rows = {(dir / "anim.gif").string()};
  fs::create_directories(dir / "out");
  settings.outputType = 1;
  settings.outputPath = (dir / "out").string() + "/";
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.outputs, std::vector<std::string>{(dir / "out" / "anim.pdf").string()});
  EXPECT_EQ(r.framesSkipped, 2);
  EXPECT_EQ(r.outputsWithoutPages, 0);
  EXPECT_EQ(r.rowsConverted, 0);
  EXPECT_EQ(r.rowsFailed, 1);
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(host.statuses[0], messages::StatusText(RowStatus::LoadFailed));
  const std::vector<std::string> statusEvents = {
      "status 0 " + std::string(messages::StatusText(RowStatus::Success)),
      "status 0 " + std::string(messages::StatusText(RowStatus::LoadFailed))};
  std::vector<std::string> seen;
  for (const std::string& e : host.events) {
    if (e.rfind("status ", 0) == 0) seen.push_back(e);
  }
  EXPECT_EQ(seen, statusEvents);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.insert(e.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"anim.pdf"});
  EXPECT_TRUE(test::PdfChecks(dir / "out" / "anim.pdf"));
}

// Two images with one base name: the later output never replaces the file
// the run wrote before; it takes the first free numbered name. A file that
// existed before the run is still asked about.
TEST_F(ConversionRunTest, SeparateFilesNeverReplaceWhatTheRunWrote) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "out");
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a/x.jpg"), Sample("02-ramp.png", "b/x.jpg"),
               Sample("03-pages.tif", "x.tif"), Sample("05-poles.bmp", "x_1.bmp"),
               Sample("06-bilevel.png", "x.png")};
  host.overwriteAnswer = true;
  const fs::path out = dir / "out";
  test::WriteFile(out / "x.pdf", "%PDF-1.3 before the run");  // asked, replaced
  test::WriteFile(out / "x (3).pdf", "before the run");       // skipped as taken
  settings.outputType = 1;
  settings.outputPath = out.string() + "/";
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed);
  auto P = [&](const std::string& n) { return (out / n).string(); };
  EXPECT_EQ(r.outputs,
            (std::vector<std::string>{P("x.pdf"), P("x (2).pdf"), P("x (4).pdf"), P("x_1.pdf"),
                                      P("x_2.pdf"), P("x_1 (2).pdf"), P("x (5).pdf")}));
  struct Renamed {
    std::string requested, got;
    int row, frame;
  };
  std::vector<Renamed> want = {{P("x.pdf"), P("x (2).pdf"), 1, 0},
                               {P("x.pdf"), P("x (4).pdf"), 2, 0},
                               {P("x_1.pdf"), P("x_1 (2).pdf"), 3, 0},
                               {P("x.pdf"), P("x (5).pdf"), 4, 0}};
  ASSERT_EQ(host.notices.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(host.notices[i].kind, NoticeKind::OutputRenamed);
    EXPECT_EQ(host.notices[i].requestedPath, want[i].requested);
    EXPECT_EQ(host.notices[i].path, want[i].got);
    EXPECT_EQ(host.notices[i].row, want[i].row);
    EXPECT_EQ(host.notices[i].frame, want[i].frame);
  }
  // One question: for the file that was there before the run.
  EXPECT_EQ(std::count_if(host.events.begin(), host.events.end(),
                          [](const std::string& e) { return e.rfind("ask File", 0) == 0; }),
            1);
  EXPECT_EQ(test::ReadFile(out / "x (3).pdf"), "before the run");
  // Every file the run wrote is on disk, each with its own page.
  std::set<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(out)) onDisk.insert(e.path().string());
  EXPECT_EQ(onDisk.size(), r.outputs.size() + 1);
  for (const std::string& o : r.outputs) EXPECT_EQ(test::PdfPageCount(o), 1) << o;
  EXPECT_EQ(test::PdfInfoField(P("x (2).pdf"), "Page size").find("480 x 320"), 0u);
}

// A file that another thread makes under the output's name while the run
// writes is never replaced unless the user agreed to replace the one there:
// the run then writes the first free numbered name and says so.
TEST_F(ConversionRunTest, AFileMadeDuringTheRunIsKept) {
  for (const bool existsAtStart : {false, true}) {
    SCOPED_TRACE(existsAtStart ? "replacing agreed" : "nothing there at the start");
    const fs::path out = dir / (existsAtStart ? "agreed" : "fresh");
    fs::create_directories(out);
    const fs::path name = out / "x.pdf";
    const fs::path numbered = out / "x (2).pdf";
    if (existsAtStart) test::WriteFile(name, "there at the start");
    FakeHost host;
    host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("02-ramp.png", "b.png")};
    host.overwriteAnswer = true;
    // After the first page, before the document is committed, another
    // thread writes the user's file under the output's name.
    host.onProgress = [&](const RunProgress& p) {
      if (p.framesDone == 1)
        std::thread([&] { test::WriteFile(name, "made during the run"); }).join();
    };
    settings.outputPath = name.string();
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    const fs::path got = existsAtStart ? name : numbered;
    EXPECT_EQ(r.outputs, std::vector<std::string>{got.string()});
    EXPECT_EQ(test::PdfPageCount(got), 2);
    std::vector<RunNotice> renamed;
    for (const RunNotice& n : host.notices) {
      if (n.kind == NoticeKind::OutputRenamed) renamed.push_back(n);
    }
    if (existsAtStart) {
      EXPECT_TRUE(renamed.empty());  // replaced as agreed
      EXPECT_FALSE(fs::exists(numbered));
      continue;
    }
    EXPECT_TRUE(test::ReadFile(name) == "made during the run");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].renameCause, RenameCause::AppearedMeanwhile);
    EXPECT_EQ(renamed[0].requestedPath, name.string());
    EXPECT_EQ(renamed[0].path, numbered.string());
    EXPECT_NE(messages::NoticeText(renamed[0]).find("appeared during the run"), std::string::npos);
  }
}

TEST(NumberedOutputNameTest, GoesBeforeTheExtension) {
  struct Case {
    const char* path;
    int n;
    const char* want;
  };
  // The number goes before the last dot of the file name. Earlier dots stay with the name, a name
  // that is only an extension still counts as having one, and a dot in a folder name is ignored.
  for (const Case& c : std::vector<Case>{{"out/a.pdf", 2, "out/a (2).pdf"},
                                         {"a.pdf", 12, "a (12).pdf"},
                                         {"out/a.b.pdf", 3, "out/a.b (3).pdf"},
                                         {"out/.pdf", 2, "out/ (2).pdf"},
                                         {"out.pdf/a", 2, "out.pdf/a (2)"}}) {
    EXPECT_EQ(NumberedOutputName(c.path, c.n), c.want) << c.path;
  }
}

TEST(FitOutputNameTest, CutsTheBaseAtACharacterBoundary) {
  const std::string e = "\xC3\xA9";        // é, two bytes
  const std::string han = "\xE6\xBC\xA2";  // 漢, three bytes
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const std::string a251(251, 'a');
  struct Case {
    std::string prefix, base, tail;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"out/", "scan", ".pdf", "out/scan.pdf"},
      {"out/", a251, ".pdf", "out/" + a251 + ".pdf"},  // 255 bytes: fits
      {"out/", a251, " (2).pdf", "out/" + std::string(247, 'a') + " (2).pdf"},
      {"out/", a251, "_1.pdf", "out/" + std::string(249, 'a') + "_1.pdf"},
      {"out/", times(e, 125) + "a", " (2).pdf", "out/" + times(e, 123) + " (2).pdf"},
      {"out/", times(han, 84), ".pdf", "out/" + times(han, 83) + ".pdf"},       // 252 + 4
      {"out/pre-", a251, ".pdf", "out/pre-" + std::string(247, 'a') + ".pdf"},  // a name prefix
      {"", a251, "_12 (3).pdf", std::string(244, 'a') + "_12 (3).pdf"},
      {"/a/very/long/folder/", a251, ".pdf", "/a/very/long/folder/" + a251 + ".pdf"},
  };
  for (const Case& c : cases) {
    const std::string got = FitOutputName(c.prefix, c.base, c.tail, 255);
    EXPECT_EQ(got, c.want) << c.prefix << c.base << c.tail;
    EXPECT_LE(got.size() - (got.find_last_of('/') + 1), 255u);
  }
}

// Two images whose names fill the 255 bytes a file name may have: the
// second one's output "name (2).pdf", and the later frames' "name_1.pdf",
// are cut short to fit instead of stopping the run.
TEST_F(ConversionRunTest, LongImageNamesGiveOutputsThatFit) {
  const std::string e = "\xC3\xA9";
  std::string base;
  for (int i = 0; i < 125; ++i) base += e;
  base += "a";  // 251 bytes
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", base + ".jpg"), Sample("03-pages.tif", base + ".tif")};
  const fs::path out = dir / "out";
  fs::create_directories(out);
  settings.outputType = 1;
  settings.outputPath = out.string() + "/";
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed) << r.error;
  const std::string cut123 = base.substr(0, 246), cut124 = base.substr(0, 248);
  auto P = [&](const std::string& n) { return (out / n).string(); };
  EXPECT_EQ(r.outputs, (std::vector<std::string>{P(base + ".pdf"), P(cut123 + " (2).pdf"),
                                                 P(cut124 + "_1.pdf"), P(cut124 + "_2.pdf")}));
  for (const std::string& o : r.outputs) EXPECT_EQ(test::PdfPageCount(o), 1) << o;
  EXPECT_TRUE(TempRootEmpty());
}

// Encryption applies to every file of a separate-files run, with the same
// passwords, permissions and key length; no bookmarks.
TEST_F(ConversionRunTest, SeparateFilesAreEachEncrypted) {
  for (int key128 : {0, 1}) {
    SCOPED_TRACE(key128);
    FakeHost host;
    host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("03-pages.tif", "scan.tif")};
    // Each key length gets its own folder, so the second pass finds no files from the first.
    const fs::path out = dir / ("out" + std::to_string(key128));
    fs::create_directories(out);
    settings.outputType = 1;
    settings.outputPath = out.string() + "/";
    settings.encrypt = 1;
    settings.key128 = key128;
    settings.userPassword = "u53r";
    settings.ownerPassword = "0wn3r";
    settings.allowPrint = 1;
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed) << r.error;
    // One file from the photo and three from the TIFF.
    ASSERT_EQ(r.outputs.size(), 4u);
    for (const std::string& o : r.outputs) {
      // A page count of -1 means the file could not be read without a password.
      EXPECT_EQ(test::PdfPageCount(o), -1) << o << " opens without a password";
      EXPECT_EQ(test::PdfPageCount(o, "u53r"), 1) << o;
      EXPECT_TRUE(test::PdfChecks(o, "0wn3r")) << o;
      test::CommandResult show =
          test::RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=0wn3r", o});
      // The revision of the PDF security handler tells the key lengths apart: revision 2 goes with
      // 40-bit keys and revision 3 with 128-bit keys.
      EXPECT_NE(show.out.find(key128 ? "R = 3" : "R = 2"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("print low resolution: allowed"), std::string::npos) << show.out;
      // Only printing was allowed in the settings, so extraction has to remain forbidden.
      EXPECT_NE(show.out.find("extract for any purpose: not allowed"), std::string::npos);
    }
  }
  EXPECT_TRUE(TempRootEmpty());
}

// Why a row failed reaches the host with its status.
TEST_F(ConversionRunTest, FailedRowsCarryTheirCause) {
  class CauseHost : public FakeHost {
   public:
    std::map<int, std::string> causes;
    void SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) override {
      causes[row] = cause;
      SetRowStatus(row, status);
    }
  };
  std::string png = test::ReadFile(test::SamplesDir() / "02-ramp.png");
  test::WriteFile(dir / "cut.png", png.substr(0, png.size() / 3));
  test::WriteFile(dir / "text.jpg", "plain text, not an image\n");
  fs::create_directories(dir / "folder.png");
  struct Case {
    std::string path;
    std::string cause;  // the start of it
  };
  const std::vector<Case> cases = {
      {Sample("05-poles.bmp", "ok.bmp"), ""},
      {(dir / "missing.png").string(), "no such file"},
      {(dir / "folder.png").string(), "a folder"},
      {(dir / "text.jpg").string(), "not an image format that is read"},
      {(dir / "cut.png").string(), "damaged: PNG"},
      {"/dev/null", "not a regular file"},
      {Sample("01-photo.jpg", "big.jpg"), "over a limit: "},
  };
  FakeHost plain;  // a host that knows nothing of causes still gets statuses
  CauseHost host;
  for (const Case& c : cases) {
    host.rows.push_back(c.path);
    plain.rows.push_back(c.path);
  }
  options.limits.maxPixelsPerFrame = 200 * 1000;  // above the bitmap, below the photo
  settings.outputPath = (dir / "out.pdf").string();
  for (RunHost* h : std::vector<RunHost*>{&host, &plain}) {
    ConversionRun run(*h, settings, options);
    RunResult r = run.OnConvert();
    EXPECT_EQ(r.rowsFailed, static_cast<int>(cases.size()) - 1) << r.error;
    fs::remove(settings.outputPath);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& got = host.causes.at(static_cast<int>(i));
    EXPECT_EQ(got.rfind(cases[i].cause, 0), 0u) << cases[i].path << ": " << got;
    EXPECT_EQ(got.find(cases[i].path), std::string::npos) << got;
    EXPECT_EQ(host.statuses.at(static_cast<int>(i)), plain.statuses.at(static_cast<int>(i)));
  }
  // A file bigger than the memory a decoding may hold reads as one sentence.
  CauseHost big;
  big.rows = {Sample("01-photo.jpg", "huge.jpg")};
  options.limits.maxMemoryBytes = 1024;
  ConversionRun run(big, settings, options);
  EXPECT_EQ(run.OnConvert().rowsFailed, 1);
  EXPECT_EQ(big.causes.at(0), "over a limit: the file is larger than the memory limit");
}

// Workers together keep within half the machine's memory.
TEST(FramePipelineTest, WorkerMemoryLimitIsAShareOfTheMachine) {
  constexpr uint64_t GiB = 1ull << 30;
  imaging::Limits requested;
  requested.maxMemoryBytes = 4 * GiB;
  struct Case {
    int jobs;
    uint64_t machine;
    uint64_t expected;
  };
  for (const Case& c : std::vector<Case>{{2, 24 * GiB, 4 * GiB},  // the default stands
                                         {4, 8 * GiB, 1 * GiB},
                                         {1, 4 * GiB, 2 * GiB},
                                         {0, 4 * GiB, 2 * GiB},  // jobs below one count as one
                                         {2, 0, 4 * GiB}}) {     // unknown memory
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.machine));
    const imaging::Limits limits = FramePipeline::WorkerLimits(requested, c.jobs, c.machine);
    EXPECT_EQ(limits.maxMemoryBytes, c.expected);
    EXPECT_EQ(limits.maxPixelsPerFrame, requested.maxPixelsPerFrame);
  }
  EXPECT_GT(FramePipeline::MachineMemory(), 0u);
}

TEST(FramePipelineTest, HandsFramesOverInListOrderWithATinyWindow) {
  ScratchDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    // Even rows are one-frame photos and odd rows three-frame TIFFs, so the window has to move
    // both between files and within one.
    paths.push_back((test::SamplesDir() / (i % 2 ? "03-pages.tif" : "01-photo.jpg")).string());
  }
  paths.push_back((dir / "missing.png").string());
  // Three workers compete for a window of one frame. If a later frame could hold the only place
  // while Take waits for an earlier one, the test would hang.
  FramePipeline pipeline(paths, dir.path().string(), 3, 1, {});
  for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
    // Frame 0 comes first because it carries the frame count, which tells the caller how many more
    // frames to take.
    PreparedFrame first = pipeline.Take(row, 0);
    EXPECT_EQ(first.row, row);
    // A missing file is still handed over in its turn, marked as not decoded, and no further
    // frames are taken for it.
    if (row == 4) {
      EXPECT_FALSE(first.decoded);
      continue;
    }
    ASSERT_TRUE(first.decoded);
    EXPECT_EQ(first.frameCount, row % 2 ? 3 : 1);
    EXPECT_TRUE(fs::exists(first.tempPath));
    for (int k = 1; k < first.frameCount; ++k) {
      PreparedFrame f = pipeline.Take(row, k);
      EXPECT_EQ(f.tempPath, (dir / TempJpegName(row, k)).string());
      EXPECT_TRUE(fs::exists(f.tempPath));
    }
  }
}

// A TIFF's later pages become work before its first page is decoded. When
// that first page then fails, the file is a row that failed to load: the
// pages other workers took up are withdrawn (no temporary JPEG of them is
// left, nothing waits for them to be taken), and the rows after it come
// through as usual, whatever the window.
TEST(FramePipelineTest, PagesQueuedEarlyAreWithdrawnWhenTheFirstPageFails) {
  struct Case {
    const char* name;
    bool lastStrip;  // the damage is in the first page's last strip, else its first
    int window;
  };
  for (const Case& c :
       {Case{"first strip, window 1", false, 1}, Case{"first strip, window 6", false, 6},
        Case{"last strip, window 6", true, 6}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path tif = dir / "damaged.tif";
    {
      TIFF* t = TIFFOpen(tif.c_str(), "w");
      ASSERT_NE(t, nullptr);
      // Large first and third pages, so that the first fails late in the
      // last-strip case, while the small second is already prepared and
      // the third still in progress.
      for (int page = 0; page < 4; ++page) {
        // Pages 0 and 2 are 1600 x 1200 and pages 1 and 3 are 96 x 64.
        const uint32_t w = page % 2 == 0 ? 1600 : 96;
        const uint32_t h = page % 2 == 0 ? 1200 : 64;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // With 16 rows to a strip, the first page has 1200 / 16 = 75 strips, so damage in the last
        // one shows only after 74 good strips. TIFFSetField is variadic and converts nothing,
        // hence the unsigned literal.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16u);
        std::vector<uint8_t> row(w);
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            row[x] = static_cast<uint8_t>((x * 37 + y * 11) ^ (x * y));
          }
          TIFFWriteScanline(t, row.data(), y, 0);
        }
        // Finishes the current page; the fields set in the next round belong to a new one.
        TIFFWriteDirectory(t);
      }
      // The file must be closed before it is copied and read below, so that everything libtiff
      // holds has been written.
      TIFFClose(t);
    }
    // The first page's strips lie between the header and its directory.
    // An undamaged copy ends the list: taking its pages keeps the pipeline
    // busy until what was in progress for the damaged rows is done.
    const fs::path good = dir / "good.tif";
    // Copied before the damage is done, so this one stays readable.
    fs::copy_file(tif, good);
    std::string bytes = test::ReadFile(tif);
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. libtiff writes in the
    // machine's own byte order by default, so a plain copy into an integer reads it correctly.
    uint32_t dir0 = 0;
    std::memcpy(&dir0, bytes.data() + 4, 4);
    // Guarantees room for 24 damaged bytes at either end of the strips, and keeps the subtraction
    // below from wrapping around.
    ASSERT_GT(dir0, 8u + 64u);
    // For a directory at offset 1000 this damages bytes 976 to 999 in the last-strip case, and
    // bytes 8 to 31 otherwise. The header and the directory stay intact, so the file still opens
    // and lists its four pages.
    const size_t from = c.lastStrip ? dir0 - 24 : 8;
    for (size_t i = from; i < from + 24; ++i) bytes[i] = '\xFF';
    test::WriteFile(tif, bytes);

    // The damaged file appears twice with good rows after each, so the pipeline has to recover in
    // the middle of the list and not just once.
    std::vector<std::string> paths = {tif.string(), (test::SamplesDir() / "03-pages.tif").string(),
                                      tif.string(), (test::SamplesDir() / "01-photo.jpg").string(),
                                      good.string()};
    const fs::path temp = dir / "temp";
    fs::create_directory(temp);
    {
      // The inner scope destroys the pipeline before the folder is searched, so no worker is still
      // writing by then.
      FramePipeline pipeline(paths, temp.string(), 3, c.window, {});
      for (int row = 0; row < 5; ++row) {
        PreparedFrame first = pipeline.Take(row, 0);
        if (row == 0 || row == 2) {
          EXPECT_FALSE(first.decoded) << row;
          // Pages 1 to 3 of the damaged file are deliberately not taken. If they kept their places
          // in the window, a later Take could wait forever.
          continue;
        }
        ASSERT_TRUE(first.decoded) << row;
        // Row 1 is the three-page sample, row 3 the photo, and row 4 the undamaged copy with its
        // four pages.
        EXPECT_EQ(first.frameCount, row == 1 ? 3 : row == 3 ? 1 : 4);
        for (int k = 1; k < first.frameCount; ++k) {
          EXPECT_TRUE(fs::exists(pipeline.Take(row, k).tempPath));
        }
      }
    }
    for (int row : {0, 2}) {
      // Checks the names of all four pages, since any of them may have been prepared before the
      // first page failed.
      for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(fs::exists(temp / TempJpegName(row, k))) << row << " " << k;
      }
    }
  }
}

// A frame needing more than a worker's share of the budget (half the
// machine's memory) but less than the whole is prepared, whatever the
// worker count; only one needing more than the whole budget is refused,
// with the reason.
TEST(FramePipelineTest, OnlyAFrameAboveTheWholeBudgetIsRefused) {
  ScratchDir dir;
  WriteTiff(dir / "scan.tif", 1, 1600, 1200, 3);   // 5.8 MB decoded
  WriteTiff(dir / "pages.tif", 3, 1600, 1200, 3);  // the same, per page
  WriteTiff(dir / "huge.tif", 1, 6000, 6000, 1);   // 36 MB decoded
  const std::vector<std::string> paths = {(dir / "scan.tif").string(),
                                          (dir / "huge.tif").string(),
                                          (dir / "pages.tif").string(),
                                          (dir / "scan.tif").string(),
                                          (test::SamplesDir() / "02-ramp.png").string(),
                                          (dir / "scan.tif").string()};
  const Machine machine{16, 64 * kMiB};  // a budget of 32 MiB
  std::vector<std::string> reference;    // the frames' JPEGs with one worker
  for (int jobs : {1, 4, 16}) {
    SCOPED_TRACE(std::to_string(jobs) + " workers");
    const fs::path temp = dir / ("temp" + std::to_string(jobs));
    fs::create_directory(temp);
    FramePipeline pipeline(paths, temp.string(), jobs, 2 * jobs + 2, {}, false, machine);
    EXPECT_EQ(pipeline.workers(), jobs);
    std::vector<std::string> jpegs;
    for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
      const PreparedFrame first = pipeline.Take(row, 0);
      if (row == 1) {
        EXPECT_FALSE(first.decoded);
        EXPECT_EQ(first.loadError.rfind("over a limit: ", 0), 0u) << first.loadError;
        continue;
      }
      ASSERT_TRUE(first.decoded) << row << ": " << first.loadError;
      EXPECT_EQ(first.frameCount, row == 2 ? 3 : 1);
      jpegs.push_back(test::ReadFile(first.tempPath));
      for (int k = 1; k < first.frameCount; ++k) {
        jpegs.push_back(test::ReadFile(pipeline.Take(row, k).tempPath));
      }
    }
    for (const std::string& jpeg : jpegs) EXPECT_GT(jpeg.size(), 1000u);
    if (reference.empty()) {
      reference = jpegs;
    } else {
      EXPECT_TRUE(jpegs == reference) << "differs from one worker";
    }
  }
}

}  // namespace
}  // namespace tessaly
