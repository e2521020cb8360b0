// The conversion run at engine level: what it writes and what it keeps — the
// empty list, the declined overwrite, outputs that are pictures or no PDF,
// separate files, names that fit, encryption of each file.
#include <gtest/gtest.h>

#include "tests/run/run_fixture.h"

namespace tessaly {
namespace {

using namespace run_test;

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

TEST_F(ConversionRunTest, EmptyListSeparateFilesWritesNothingAndAsksClosingQuestion) {
  FakeHost host;
  host.closingAnswer = true;
  fs::create_directories(dir / "out");
  settings.outputType = 1;
  settings.outputPath = (dir / "out").string() + "/";
  ConversionRun run(host, settings, options);
  RunResult r = run.OnConvert();
  EXPECT_EQ(r.outcome, RunOutcome::Completed);
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_EQ(host.events, std::vector<std::string>{"ask Open the output folder."});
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
    ASSERT_EQ(r.outputs.size(), 4u);
    for (const std::string& o : r.outputs) {
      EXPECT_EQ(test::PdfPageCount(o), -1) << o << " opens without a password";
      EXPECT_EQ(test::PdfPageCount(o, "u53r"), 1) << o;
      EXPECT_TRUE(test::PdfChecks(o, "0wn3r")) << o;
      test::CommandResult show =
          test::RunCommand({"/usr/bin/qpdf", "--show-encryption", "--password=0wn3r", o});
      EXPECT_NE(show.out.find(key128 ? "R = 3" : "R = 2"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("print low resolution: allowed"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("extract for any purpose: not allowed"), std::string::npos);
    }
  }
  EXPECT_TRUE(TempRootEmpty());
}

}  // namespace
}  // namespace tessaly
