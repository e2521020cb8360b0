// tessaly-cli end to end: pages, bookmarks and failing rows; page sizes and
// the page setup's bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace tessaly::test {
namespace {

// One input row can give several pages: the three TIFF frames make three pages but a single status
// line, since rows are reported per input and not per page.
TEST_F(CliTest, ThreeFrameTiffMakesThreePagesWithFlatFitBookmarks) {
  std::string scan = Sample("03-pages.tif", "scan.tif");
  CommandResult r = Cli({"-o", Path("out.pdf"), scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{scan, kOk}}));
  EXPECT_NE(r.err.find("wrote " + Path("out.pdf") + ": 3 pages"), std::string::npos) << r.err;
  EXPECT_TRUE(PdfChecks(Path("out.pdf")));
  EXPECT_EQ(PdfPageCount(Path("out.pdf")), 3);
  Outline o = PdfOutline(Path("out.pdf"));
  // The first frame's bookmark is the bare file name; the counter starts at (1) on the second
  // frame, so frame three reads scan.tif(2).
  EXPECT_EQ(o.titles, (std::vector<std::string>{"scan.tif", "scan.tif(1)", "scan.tif(2)"}));
  EXPECT_TRUE(o.flat);
  EXPECT_TRUE(o.allFit);
  // An ordinary page stays at version 1.3; WidePagesKeepTheirPrintedSize expects 1.6, for a page
  // that needs a scaled unit.
  EXPECT_EQ(PdfInfoField(Path("out.pdf"), "PDF version"), "1.3");
  ExpectTempClean();
}

// A picture with a side over what a JPEG holds gets its page, without loss,
// and a note; the run goes on and ends well, in either mode.
TEST_F(CliTest, PictureBeyondAJpegGetsItsPageAndANote) {
  // In a P4 bitmap each row is padded to whole bytes, so a width of 2 still takes one byte a row
  // and 88121 rows need exactly 88121 bytes. The string is built by count because a literal would
  // end at its first zero byte.
  WriteFile(dir / "tall.pbm", std::string("P4 2 88121\n") + std::string(88121, '\0'));
  const std::string tall = Path("tall.pbm");
  const std::string scan = Sample("03-pages.tif", "scan.tif");
  // The whole line is compared, from the program name to its newline, so the size, the limit and
  // the outcome must all be worded exactly like this in both modes.
  const std::string note = "tessaly-cli: note: " + tall +
                           " is 2 x 88121 pixels, more than a JPEG holds (65500 a side): its "
                           "page holds the picture without loss instead\n";
  // The tall picture comes first, so the scan's three pages also show that the run went on after
  // the note: 1 + 3 = 4 pages.
  CommandResult r = Cli({"-o", Path("out.pdf"), tall, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{tall, kOk}, {scan, kOk}}));
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(PdfPageCount(Path("out.pdf")), 4);
  EXPECT_TRUE(PdfChecks(Path("out.pdf")));
  // The folder is not there yet and is named with a trailing slash; the files must still land
  // directly in it, as sep/tall.pdf.
  r = Cli({"--separate", "-o", Path("sep") + "/", tall, scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(PdfPageCount(Path("sep/tall.pdf")), 1);
  EXPECT_TRUE(PdfChecks(Path("sep/tall.pdf")));
  ExpectTempClean();
}

// With --separate each frame becomes a document of its own, so page numbering starts again in each
// file and all three footers read "Page 1". The suffix counts like the bookmarks do: none for the
// first frame, then _1 and _2.
TEST_F(CliTest, ThreeFrameTiffSeparateFilesEachReadPageOne) {
  std::string scan = Sample("03-pages.tif", "scan.tif");
  fs::create_directories(dir / "out");
  CommandResult r = Cli({"--separate", "-o", Path("out"), "--footer", "Page ~page NO~", scan});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Lines({{scan, kOk}}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before the comparison; '.'
  // sorts before '_', which puts scan.pdf first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"scan.pdf", "scan_1.pdf", "scan_2.pdf"}));
  for (const auto& n : names) {
    fs::path pdf = dir / "out" / n;
    EXPECT_TRUE(PdfChecks(pdf)) << n;
    EXPECT_EQ(PdfPageCount(pdf), 1) << n;
    EXPECT_NE(PdfPageText(pdf, 1).find("Page 1"), std::string::npos) << n;
    EXPECT_TRUE(PdfOutline(pdf).titles.empty()) << n;
  }
  ExpectTempClean();
}

// Good and failing rows are interleaved, with the same broken file given twice, so a failing row
// that used up a number or a bookmark would shift what follows it. The pages are 1 for a.jpg, 3
// for the scan and 1 for b.png, 5 in all.
TEST_F(CliTest, FailingRowsUseNoPageNumberOrBookmark) {
  std::string bad = Broken("bad.jpg");
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  std::string b = Sample("02-ramp.png", "b.png");
  std::string folder = dir.path().string();  // a folder is a row that cannot load
  CommandResult r =
      Cli({"-o", Path("out.pdf"), "--footer", "Page ~page NO~", bad, a, folder, scan, bad, b});
  // Exit code 1 means that rows failed although the document was written; usage errors give 2
  // instead.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(
      r.out,
      Lines({{bad, kFailed}, {a, kOk}, {folder, kFailed}, {scan, kOk}, {bad, kFailed}, {b, kOk}}));
  // This has to stop the test on a wrong count, because the loop below reads pages 1 to 5 by
  // number.
  ASSERT_EQ(PdfPageCount(Path("out.pdf")), 5);
  for (int page = 1; page <= 5; ++page) {
    EXPECT_NE(PdfPageText(Path("out.pdf"), page).find("Page " + std::to_string(page)),
              std::string::npos)
        << "page " << page;
  }
  EXPECT_EQ(PdfOutline(Path("out.pdf")).titles,
            (std::vector<std::string>{"a.jpg", "scan.tif", "scan.tif(1)", "scan.tif(2)", "b.png"}));
  ExpectTempClean();
}

TEST_F(CliTest, AllRowsFailing) {
  std::string bad = Broken("bad.png");
  std::string missing = Path("missing.tif");
  fs::create_directories(dir / "out");
  // Single file: no page, so no document; a file already there is kept.
  CommandResult r = Cli({"-o", Path("out.pdf"), bad, missing});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}}));
  EXPECT_NE(r.err.find("No page was written: " + Path("out.pdf") + " was not written"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
  WriteFile(Path("out.pdf"), "%PDF-1.3 old");  // an earlier output
  // Permission to overwrite is not enough to lose the old file: with no page to write, its bytes
  // must stay as they were even under -y.
  r = Cli({"-o", Path("out.pdf"), "-y", bad});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(ReadFile(Path("out.pdf")), "%PDF-1.3 old");
  fs::remove(Path("out.pdf"));
  // Separate files: nothing.
  r = Cli({"--separate", "-o", Path("out"), bad, missing});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}}));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  ExpectTempClean();
}

TEST_F(CliTest, PageSizeListAndLookup) {
  CommandResult list = Cli({"--list-page-sizes"});
  ASSERT_EQ(list.exitCode, 0);
  // rfind with position 0 can only match at the very start, so this is a "starts with" check: row
  // 0, the entry for using the image's own size, must head the list.
  EXPECT_EQ(list.out.rfind("0\t使用图像大小\n", 0), 0u) << list.out;
  std::smatch m;
  // The row number is read from the list rather than fixed here, so the test survives a reordered
  // list. The leading newline ties the match to the start of a line, and the two spaces after A4
  // keep longer names beginning with A4 out.
  ASSERT_TRUE(std::regex_search(list.out, m, std::regex("\n(\\d+)\tA4  ")));
  std::string a4Row = m[1];

  std::string a = Sample("01-photo.jpg", "a.jpg");
  // --page-size takes either a name, in any letter case as "a4" shows, or a row number from the
  // list; both must give the same page.
  for (const std::string& size : {std::string("a4"), a4Row}) {
    CommandResult r = Cli({"-o", Path("a4.pdf"), "-y", "--page-size", size, a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The list's A4 is 209.903 x 297.039 mm, which at 72 points per 25.4 mm comes to 595 x 842.
    // That is why this differs slightly from the 595.276 x 841.89 that a typed 210x297mm gives.
    EXPECT_TRUE(std::regex_search(PdfInfoField(Path("a4.pdf"), "Page size"),
                                  std::regex("^595(\\.\\d+)? x 842(\\.\\d+)? ")))
        << size;
  }
  CommandResult land = Cli({"-o", Path("l.pdf"), "--page-size", "A4", "--landscape", a});
  ASSERT_EQ(land.exitCode, 0) << land.err;
  EXPECT_TRUE(std::regex_search(PdfInfoField(Path("l.pdf"), "Page size"),
                                std::regex("^842(\\.\\d+)? x 595(\\.\\d+)? ")));
  // Row 0 sets no paper size, so the page takes its size from the picture.
  CommandResult own = Cli({"-o", Path("own.pdf"), "--page-size", "0", a});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  EXPECT_NE(PdfInfoField(Path("own.pdf"), "Page size").find("640 x 480"), std::string::npos);
}

// A copy of the program in its own folder keeps PageSize.txt beside it.
// Whatever stands there, the run neither hangs nor writes through it: a
// link, a pipe or a device gives one warning and the built-in page sizes;
// a usage error writes nothing at all.
TEST_F(CliTest, PageSizeFileThatIsNoPlainFileIsLeftAlone) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  fs::copy_file(BinDir() / "tessaly-cli", bin / "tessaly-cli");
  // Its modules (the PDF writer among them) stand beside it, as installed.
  fs::create_directories(dir / "lib");
  // canonical gives an absolute target without "..": a relative one would be resolved from the
  // link's own folder and not from the working directory.
  fs::create_directory_symlink(fs::canonical(BinDir() / ".." / "lib" / "tessaly"),
                               dir / "lib" / "tessaly");
  const fs::path catalog = bin / "PageSize.txt";
  const fs::path target = dir / "notes.txt";
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  // The arguments are taken by value because the path of the copied program is put in front of
  // them; Cli is not used here, as the list has to be looked up beside this copy.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), (bin / "tessaly-cli").string());
    return RunCommand(args, {}, {"TMPDIR=" + tmp.string()}, 60);
  };
  struct Case {
    std::string label;
    std::function<void()> make;
  };
  // Each case is a function, so its file is made only after the previous one has been cleared
  // away. An ASSERT that fails inside one leaves just that function, not the test.
  const std::vector<Case> cases = {
      {"a link to other text",
       [&] {
         WriteFile(target, "my notes\n");
         fs::create_symlink(target, catalog);
       }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(catalog.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", catalog); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // remove deletes a link itself and not what it points to, and a missing path is no error, so
    // the first round passes too.
    fs::remove(catalog);
    fs::remove(target);
    c.make();
    // A good run, a usage error and a plain listing must each give the warning exactly once. The
    // good run writes the a4.pdf that is checked after this loop.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--page-size", "A4", "-y", "-o", Path("a4.pdf"), a},
          std::vector<std::string>{"--page-size", "nonesuch", "-o", Path("x.pdf"), a},
          std::vector<std::string>{"--list-page-sizes"}}) {
      const CommandResult r = run(args);
      const bool usageError = std::find(args.begin(), args.end(), "nonesuch") != args.end();
      EXPECT_EQ(r.signal, 0) << args.front();
      EXPECT_EQ(r.exitCode, usageError ? 2 : 0) << r.err;
      const std::string warning =
          "tessaly-cli: warning: the page-size list " + catalog.string() + " is not used";
      size_t warnings = 0;
      for (size_t at = r.err.find(warning); at != std::string::npos;
           at = r.err.find(warning, at + 1)) {
        ++warnings;
      }
      EXPECT_EQ(warnings, 1u) << r.err;
    }
    EXPECT_TRUE(std::regex_search(PdfInfoField(Path("a4.pdf"), "Page size"),
                                  std::regex("^595(\\.\\d+)? x 842(\\.\\d+)? ")));
    // symlink_status looks at the link itself. A status that followed it would see notes.txt, a
    // regular file, and the check would fail in the first case even with the link untouched.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(catalog)));
    // Only the first case makes the target; its text must not have been overwritten through the
    // link.
    if (fs::exists(target)) {
      EXPECT_EQ(ReadFile(target), "my notes\n");
    }
  }

  // A usage error never writes the file; a good run creates it.
  fs::remove(catalog);
  EXPECT_EQ(run({"--page-size", "nonesuch", "-o", Path("x.pdf"), a}).exitCode, 2);
  // Asking for the link status also catches a dangling link, which a plain exists would report as
  // absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(catalog)));
  EXPECT_EQ(run({"--page-size", "A4", "-y", "-o", Path("x.pdf"), a}).exitCode, 0);
  EXPECT_NE(ReadFile(catalog).find("A4,209.903 X 297.039(mm),a4,209.903000,297.039000\n"),
            std::string::npos);
  ExpectTempClean();
}

TEST_F(CliTest, PageSizesOfOnesOwn) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::string size;
    std::string want;  // pdfinfo "Page size" start, or "" for a usage error
  };
  // Sizes become points at 72 an inch: 210 mm / 25.4 x 72 = 595.276, and 8.5 in x 72 = 612.
  // Without a unit the numbers are millimetres, and the "x" and the unit may be in capitals. A
  // zero side, a missing side, an unknown unit or a far too large side is a usage error.
  for (const Case& c : std::vector<Case>{{"210x297mm", "595.276 x 841.89"},
                                         {"210x297", "595.276 x 841.89"},
                                         {"21x29.7cm", "595.276 x 841.89"},
                                         {"8.5X11IN", "612 x 792"},
                                         {"612x792pt", "612 x 792"},
                                         {"0x297mm", ""},
                                         {"210x", ""},
                                         {"x297", ""},
                                         {"210x297km", ""},
                                         {"99999x1in", ""}}) {
    CommandResult r = Cli({"-o", Path("p.pdf"), "-y", "--page-size", c.size, a});
    if (c.want.empty()) {
      EXPECT_EQ(r.exitCode, 2) << c.size << r.err;
      EXPECT_NE(r.err.find("--page-size"), std::string::npos) << r.err;
      // No PDF is looked at for a refused size, since p.pdf may still be there from an earlier
      // good one.
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << c.size << r.err;
    EXPECT_EQ(PdfInfoField(Path("p.pdf"), "Page size").rfind(c.want, 0), 0u)
        << c.size << ": " << PdfInfoField(Path("p.pdf"), "Page size");
  }
  CommandResult land = Cli({"-o", Path("l.pdf"), "--page-size", "8.5x11in", "--landscape", a});
  ASSERT_EQ(land.exitCode, 0) << land.err;
  EXPECT_EQ(PdfInfoField(Path("l.pdf"), "Page size").rfind("792 x 612", 0), 0u);
}

// Page geometry no reader could use is refused before anything is written,
// in every page-size mode, naming the flag given.
TEST_F(CliTest, PageSetupOutsideItsBoundsIsRefused) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::vector<std::string> flags;
    std::string named;  // "" = converted
  };
  // The flag named is the one to blame, not simply the first given: with --margins 5 and
  // --margin-right 5081 it is the right margin. Some limits depend on values together: at 10000
  // dpi margins of 5 mm convert, while 1400 mm, about 551 000 dots a side, are refused. A left
  // margin of 210 mm alone is wider than the list's A4 page.
  const std::vector<Case> cases = {
      {{"--dpi", "0.1", "--margins", "1e300"}, "--margins"},
      {{"--margins", "-5"}, "--margins"},
      {{"--margin-bottom", "-5", "--page-size", "A4"}, "--margin-bottom"},
      {{"--margins", "1e9", "--page-size", "A4", "--scale", "none"}, "--margins"},
      {{"--margins", "5", "--margin-right", "5081"}, "--margin-right"},
      {{"--dpi", "0"}, "--dpi"},
      {{"--dpi", "-72", "--page-size", "A4"}, "--dpi"},
      {{"--dpi", "10001"}, "--dpi"},
      {{"--page-size", "A4", "--scale", "factor", "--margin-left", "210"}, "--margin-left"},
      {{"--page-size", "5080x5080mm", "--dpi", "10000"}, "--page-size"},
      {{"--dpi", "10000", "--margins", "1400"}, "--margins"},
      {{"--dpi", "10000", "--margins", "5"}, ""},
      {{"--page-size", "A4", "--dpi", "2000", "--margins", "5080"}, "--margins"},
      {{"--page-size", "A4", "--dpi", "2000", "--footer", "x"}, ""},  // 16 535 x 23 386 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // A converted case leaves its PDF behind. Kept, it would break the later checks that nothing
    // was written, and without -y the next run would have to ask about it.
    fs::remove(Path("o.pdf"));
    std::vector<std::string> args = {"-o", Path("o.pdf")};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(a);
    CommandResult r = Cli(args);
    if (c.named.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(PdfChecks(Path("o.pdf")));
      continue;
    }
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The colon after the name makes the match exact, so a message about one margin flag cannot
    // pass for another.
    EXPECT_NE(r.err.find("error: " + c.named + ": "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(Path("o.pdf")));
  }
  // Separate files: refused before the output folder is made.
  CommandResult sep = Cli({"--separate", "-o", Path("sep"), "--dpi", "0", a});
  EXPECT_EQ(sep.exitCode, 2) << sep.err;
  EXPECT_FALSE(fs::exists(dir / "sep"));
  ExpectTempClean();
}

// A 20000 x 300 screenshot at 72 dpi: a page readers take, of the printed size.
TEST_F(CliTest, WidePagesKeepTheirPrintedSize) {
  // With a maximum value of 255 each grey pixel is one byte, so the data is 20000 x 300 = 6 000
  // 000 bytes.
  std::string pgm = "P5 20000 300 255\n" + std::string(20000 * 300, '\x80');
  WriteFile(dir / "wide.pgm", pgm);
  CommandResult r = Cli({"-o", Path("w.pdf"), "--footer", "foot ~page NO~", Path("wide.pgm")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(PdfChecks(Path("w.pdf")));
  // UserUnit, which the checks below rely on, exists only from PDF 1.6 on.
  EXPECT_EQ(PdfInfoField(Path("w.pdf"), "PDF version"), "1.6");
  CommandResult json = RunCommand({"/usr/bin/qpdf", "--json=2", Path("w.pdf")});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::smatch unit, box;
  ASSERT_TRUE(std::regex_search(json.out, unit, std::regex(R"("/UserUnit": ([0-9.]+))")));
  ASSERT_TRUE(std::regex_search(
      json.out, box, std::regex(R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*([0-9.]+))re")));
  const double u = std::stod(unit[1]);
  // A side may be at most 14400 units, so 20000 points do not fit unscaled. The box has to be
  // smaller and UserUnit must make up the difference: a unit of about 1.389 would turn 14400 x 216
  // back into 20000 x 300. The products are compared with a small tolerance because both factors
  // are printed rounded.
  EXPECT_LE(std::stod(box[1]), 14400);
  EXPECT_NEAR(std::stod(box[1]) * u, 20000, 1e-3);
  EXPECT_NEAR(std::stod(box[2]) * u, 300, 1e-3);
  // The footer sits at the foot of the page, inside it.
  EXPECT_NE(PdfPageText(Path("w.pdf"), 1).find("foot 1"), std::string::npos);
  ExpectTempClean();
}

}  // namespace
}  // namespace tessaly::test
