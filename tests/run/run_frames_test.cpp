// The conversion run at engine level: frames on their way to the pages —
// the private temporary folder, page numbers, cancelling and failing mid-run,
// and the parallel run against the serial one.
#include <gtest/gtest.h>

#include "tests/run/run_fixture.h"

namespace tessaly {
namespace {

using namespace run_test;

// The temporary files are gone once the run returns, so the test looks at them from inside the
// host callbacks, at each status and each progress report, and gathers the names it meets.
// Afterwards it checks those names, the emptied root and the state the run object is left in.
TEST_F(ConversionRunTest, TemporaryJpegsLiveInAPrivateFolderUnderTheirNames) {
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "scan.tif"), Sample("01-photo.jpg", "b.jpg")};
  std::set<std::string> seen;
  auto look = [&] {
    // Exactly one entry: the run puts nothing beside its own folder. An ASSERT in the lambda ends
    // that look, not the test.
    ASSERT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1);
    fs::path folder = fs::directory_iterator(tmp)->path();
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder would fail the directory check
    // below.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(folder)) seen.insert(e.path().filename());
  };
  host.onStatus = [&](int) { look(); };
  host.onProgress = [&](const RunProgress&) { look(); };
  settings.outputPath = (dir / "out.pdf").string();
  options.jobs = 1;
  // Room for more than the four frames of this list, so the window never holds back preparation.
  options.framesInFlight = 8;
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_EQ(r.pagesWritten, 4);
  // Only the first frame of each row must have been seen; whether the later frames' files exist
  // during a callback is left open by the loop below.
  EXPECT_TRUE(seen.count("ATemp0.jpg"));
  EXPECT_TRUE(seen.count("ATemp1.jpg"));
  for (const auto& name : seen) {
    EXPECT_TRUE(name == "ATemp0.jpg" || name == "ATemp0_1.jpg" || name == "ATemp0_2.jpg" ||
                name == "ATemp1.jpg")
        << name;
  }
  EXPECT_TRUE(TempRootEmpty());
  // The page number is back at its starting value after the run, while the file name stays that of
  // the last row.
  EXPECT_EQ(run.pageNumber(), 1);
  EXPECT_EQ(run.currentFileName(), "b.jpg");
  // Frame 0 carries no suffix; later frames append their zero-based number.
  EXPECT_EQ(TempJpegName(3, 0), "ATemp3.jpg");
  EXPECT_EQ(TempJpegName(3, 2), "ATemp3_2.jpg");
}

TEST_F(ConversionRunTest, PageNumbersSeenByTheStampsCountWrittenPagesOnly) {
  FakeHost host;
  test::WriteFile(dir / "bad.png", "not an image");
  // The same broken file stands in two rows, and each row counts as a failure of its own.
  host.rows = {(dir / "bad.png").string(), Sample("01-photo.jpg", "a.jpg"),
               (dir / "bad.png").string(), Sample("03-pages.tif", "scan.tif")};
  std::vector<int> pageNumbers;
  settings.outputPath = (dir / "out.pdf").string();
  ConversionRun run(host, settings, options);
  // Hooked after the run is constructed because the lambda reads the run itself. The number read
  // is that of the next page: 1 after the failed first row, 2 after a.jpg, then 5 after the third
  // TIFF frame.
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
  // Mode 0 writes a single document, mode 1 a file for each frame.
  for (int mode : {0, 1}) {
    FakeHost host;
    host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("02-ramp.png", "b.png"),
                 Sample("05-poles.bmp", "c.bmp")};
    host.onStatus = [&](int row) {
      // The status of row 1 arrives when its temporary JPEG has been made but not yet read back,
      // so this is the moment to spoil it. Doing it at another row's status could come before the
      // file exists or after it was used.
      if (row != 1) return;
      fs::path folder = fs::directory_iterator(tmp)->path();
      test::WriteFile(folder / "ATemp1.jpg", "garbage, not a JPEG");
    };
    fs::create_directories(dir / "out");
    settings.outputType = mode;
    settings.outputPath = mode == 0 ? (dir / "out.pdf").string() : (dir / "out").string() + "/";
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
    // The status was given before the page was written, so it stays a success; the lost frame
    // shows only in the notice and in framesFailed.
    EXPECT_EQ(host.statuses.at(1), "成功");
    if (mode == 0) {
      EXPECT_EQ(test::PdfOutline(settings.outputPath).titles,
                (std::vector<std::string>{"a.jpg", "c.bmp"}));
      // c.bmp is the third row but the second page, and its footer has to print 2.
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
  // Stops after the first of the three TIFF frames, in the middle of row 0.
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
  // The two copied samples and tmp; a partly written PDF would make it four.
  EXPECT_EQ(entries, 3);
}

// Separate files completed before the cancel stay, and the result names them.
TEST_F(ConversionRunTest, CancelledSeparateRunKeepsTheFilesCompleted) {
  FakeHost host;
  host.rows = {Sample("03-pages.tif", "scan.tif"), Sample("01-photo.jpg", "b.jpg")};
  // Two of the three TIFF frames are finished, so scan_2.pdf and b.pdf must not appear.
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
  // Each progress report names the file its frame went to, in the order of the result's outputs.
  EXPECT_EQ(progressOutputs, kept);
  std::set<std::string> onDisk;
  for (const auto& e : fs::directory_iterator(dir / "out")) onDisk.insert(e.path().string());
  // The exact set, so a half-written or temporary file left in the folder fails the test as well.
  EXPECT_EQ(onDisk, std::set<std::string>(kept.begin(), kept.end()));
  EXPECT_TRUE(TempRootEmpty());
}

TEST_F(ConversionRunTest, HostExceptionEndsTheRunCleanly) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg"), Sample("03-pages.tif", "scan.tif")};
  host.onStatus = [](int row) {
    // Thrown out of SetRowStatus while the run is calling the host. Row 0 has been handled by
    // then, so there is a started document to discard; OnConvert has to turn the exception into a
    // result and a notice instead of letting it through.
    if (row == 1) throw std::runtime_error("host gave up");
  };
  settings.outputPath = (dir / "out.pdf").string();
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Failed);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::RunFailed);
  EXPECT_NE(host.notices[0].cause.find("host gave up"), std::string::npos);
  EXPECT_FALSE(fs::exists(settings.outputPath));
  EXPECT_TRUE(TempRootEmpty());
  EXPECT_EQ(run.pageNumber(), 1);
}

TEST_F(ConversionRunTest, UnknownPageSizeRowIsRefusedBeforeAnythingIsWritten) {
  FakeHost host;
  host.rows = {Sample("01-photo.jpg", "a.jpg")};
  settings.outputPath = (dir / "out.pdf").string();
  // An index with no page size behind it. The notice names the setting, and the empty statuses
  // show that the check comes before the first row.
  settings.pageSizeIndex = 100000;
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Refused);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].kind, NoticeKind::SettingsRefused);
  EXPECT_EQ(host.notices[0].setting, "pageSizeIndex");
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_FALSE(fs::exists(settings.outputPath));
}

// Many rows and frames through a small window, with every worker count:
// identical bytes, statuses and events.
TEST_F(ConversionRunTest, ParallelPreparationGivesTheSerialOutput) {
  std::vector<std::string> rows;
  test::WriteFile(dir / "bad.gif", "GIF89a broken");
  const char* samples[] = {"01-photo.jpg", "02-ramp.png",  "03-pages.tif",
                           "04-camo.gif",  "05-poles.bmp", "06-bilevel.png"};
  for (int copy = 0; copy < 3; ++copy) {
    // The samples are read where they lie, not copied, so every worker count gets the same paths
    // and footers. Each round has seven rows, the last of which fails.
    for (const char* s : samples) rows.push_back((test::SamplesDir() / s).string());
    rows.push_back((dir / "bad.gif").string());
  }
  settings.footerText = "Page ~page NO~ of ~filename~";
  std::string reference;
  std::vector<std::string> referenceEvents;
  // One worker has to come first, since the first pass fills the reference that the others are
  // compared with.
  for (int jobs : {1, 2, 3, 5}) {
    FakeHost host;
    host.rows = rows;
    settings.outputPath = (dir / ("out" + std::to_string(jobs) + ".pdf")).string();
    options.jobs = jobs;
    // Five workers with a window of five frames, so the window is no wider than the number of
    // workers.
    options.framesInFlight = jobs == 5 ? 5 : 0;
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed) << jobs;
    // Eight pages a round: five samples of one page and the three-page TIFF; bad.gif adds none.
    EXPECT_EQ(r.pagesWritten, 3 * 8);
    // The document ID is left out of the comparison, and the creation date is fixed in SetUp.
    std::string bytes = test::BytesWithoutDocumentId(settings.outputPath);
    if (reference.empty()) {
      reference = bytes;
      referenceEvents = host.events;
    } else {
      // Compared inside EXPECT_TRUE so that a mismatch does not print two whole PDFs.
      EXPECT_TRUE(bytes == reference) << "jobs " << jobs << " differs from one worker";
      // The events can match although each pass has its own output path, because none of them
      // contains that path here. A notice naming the output would break this.
      EXPECT_EQ(host.events, referenceEvents) << jobs;
    }
  }
  EXPECT_TRUE(TempRootEmpty());
}

// The machine changes nothing but the speed: one core or sixteen, more
// workers than cores, or a memory that gives room for two workers only,
// give the same bytes, statuses and events.
TEST_F(ConversionRunTest, TheMachineChangesNothingButTheSpeed) {
  // A decoded page is 1600 * 1200 * 3 = 5760000 bytes, so the memory of the machine has something
  // to limit.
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
    // A new name for each case, so no run finds an earlier output and asks about overwriting.
    settings.outputPath = (dir / (std::string(c.name) + ".pdf")).string();
    options.jobs = c.jobs;
    options.machine = c.machine;
    ConversionRun run(host, settings, options);
    RunResult r = run.OnConvert();
    ASSERT_EQ(r.outcome, RunOutcome::Completed);
    EXPECT_EQ(r.rowsFailed, 0);
    // The terms follow the order of the rows above; three rounds of ten pages give 30.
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

// Why a row failed reaches the host with its status.
TEST_F(ConversionRunTest, FailedRowsCarryTheirCause) {
  class CauseHost : public FakeHost {
   public:
    std::map<int, std::string> causes;
    // Keeps the cause and passes the status on, so that statuses and events are still recorded as
    // in FakeHost.
    void SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) override {
      causes[row] = cause;
      SetRowStatus(row, status);
    }
  };
  std::string png = test::ReadFile(test::SamplesDir() / "02-ramp.png");
  // A third of the file keeps the PNG signature, so it is recognised as a PNG and then fails as
  // damaged rather than as an unknown format.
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
  // Both hosts get the same list. FakeHost does not override SetRowStatusWithCause, so its
  // statuses arrive only if the RunHost version passes them on to SetRowStatus.
  for (RunHost* h : std::vector<RunHost*>{&host, &plain}) {
    ConversionRun run(*h, settings, options);
    RunResult r = run.OnConvert();
    EXPECT_EQ(r.rowsFailed, static_cast<int>(cases.size()) - 1) << r.error;
    // Without this the second run would find the first one's PDF, ask about it and be declined, as
    // overwriteAnswer is false.
    fs::remove(settings.outputPath);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& got = host.causes.at(static_cast<int>(i));
    // rfind with position 0 tests for a prefix: the cause may go on after the expected start.
    EXPECT_EQ(got.rfind(cases[i].cause, 0), 0u) << cases[i].path << ": " << got;
    // The cause must not repeat the path, which the host already knows from the row.
    EXPECT_EQ(got.find(cases[i].path), std::string::npos) << got;
    EXPECT_EQ(host.statuses.at(static_cast<int>(i)), plain.statuses.at(static_cast<int>(i)));
  }
  // A file bigger than the memory a decoding may hold reads as one sentence.
  CauseHost big;
  big.rows = {Sample("01-photo.jpg", "huge.jpg")};
  // The pixel limit set above still applies, so the sentence expected below also shows that the
  // file's size is checked before its pixels.
  options.limits.maxMemoryBytes = 1024;
  ConversionRun run(big, settings, options);
  EXPECT_EQ(run.OnConvert().rowsFailed, 1);
  EXPECT_EQ(big.causes.at(0), "over a limit: the file is larger than the memory limit");
}

}  // namespace
}  // namespace tessaly
