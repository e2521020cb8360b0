// tessaly-cli end to end: exit statuses, what it prints for people and
// scripts (status lines, JSON lines, languages, warnings), parallel runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace tessaly::test {
namespace {

// Drives tessaly-cli with chosen arguments, standard input and environment, then checks the exit
// status, the two output streams and, where they matter, the PDFs. The statuses met here are 0 for
// success, 1 when an image failed, 2 for a refused command line or setting and 3 when the PDF
// cannot be written to standard output. Status lines or JSON go to standard output, causes and
// warnings to standard error; with -o - the status lines move to standard error to leave room for
// the PDF. Tests that run the program more than once change the output path, remove the old file
// or give an overwrite flag.
TEST_F(CliTest, ExitStatusesAndUsageErrors) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;  // part of stderr
  };
  // Each refused row has one thing wrong, so the text looked for can come only from that. In the
  // margins row --margins sets all four sides: 200 mm left and 200 mm right do not fit an A4 page
  // 210 mm wide. The last row is a good run, there to show that status 0 is reached with the same
  // image.
  const Case cases[] = {
      {{"-o", Path("o.pdf")}, 2, "no image"},
      {{a}, 2, "--output"},
      {{"-o", Path("o.pdf"), "--dpi", "fast", a}, 2, "--dpi"},
      {{"-o", Path("o.pdf"), "--page-size", "B99", a}, 2, "--page-size"},
      {{"-o", Path("o.pdf"), "--page-size", "100000", a}, 2, "--page-size"},
      {{"-o", Path("o.pdf"), "--user-password-file", Path("nope"), a}, 2, "--user-password-file"},
      {{"-o", Path("o.pdf"), "--no-such-flag", a}, 2, "--no-such-flag"},
      // A setting the run refuses: named by the flag given, nothing written.
      {{"-o", Path("o.pdf"), "--page-size", "A4", "--margins", "200", a}, 2, "--margins"},
      {{"-o", Path("o.pdf"), "-q", a}, 0, ""},
  };
  for (const Case& c : cases) {
    CommandResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << testing::PrintToString(c.args) << "\n" << r.err;
    // Searching for an empty string succeeds at position 0, so the row with "" tests its exit
    // status alone.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // -q: the status line stays, the summary goes.
  CommandResult q = Cli({"-o", Path("q.pdf"), "-q", a});
  EXPECT_EQ(q.out, Lines({{a, kOk}}));
  // The whole stream is compared, not searched, so a stray warning in a quiet, successful run
  // fails here too.
  EXPECT_EQ(q.err, "");

  CommandResult help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* flag : {"--output",
                           "--separate",
                           "--page-size",
                           "--landscape",
                           "--scale",
                           "--scale-factor",
                           "--dpi",
                           "--margins",
                           "--margin-top",
                           "--header-align",
                           "--footer",
                           "--watermark-position",
                           "--watermark-size",
                           "--creator",
                           "--encrypt",
                           "--key-length",
                           "--allow",
                           "--user-password-file",
                           "--owner-password-file",
                           "--no-overwrite",
                           "--jobs",
                           "--sort",
                           "--list-page-sizes",
                           "--open",
                           "--quiet",
                           "--version"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
  CommandResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the very start, which makes it a prefix test; the
  // version number after the name is left open.
  EXPECT_EQ(version.out.rfind("tessaly-cli ", 0), 0u) << version.out;
  ExpectTempClean();
}

// The same output whatever the number of workers (fixed date and ID).
TEST_F(CliTest, ParallelRunWritesTheSerialRunsBytes) {
  std::vector<std::string> rows;
  // The three-page TIFF is listed twice on purpose: the same file as two rows must give its pages
  // twice, at both places.
  for (const char* s : {"01-photo.jpg", "03-pages.tif", "02-ramp.png", "04-camo.gif",
                        "05-poles.bmp", "06-bilevel.png", "03-pages.tif"}) {
    rows.push_back((SamplesDir() / s).string());
  }
  // The unreadable file goes in as the third row, between good ones, so a failure in the middle
  // has to keep its place in the status lines and leave no gap in the pages, whichever worker
  // meets it.
  rows.insert(rows.begin() + 2, Broken("bad.bmp"));
  std::string reference, referenceOut;
  for (const char* jobs : {"1", "2", "4"}) {
    // Each run has its own output file, so none of them finds an earlier PDF in its way.
    std::string out = Path(std::string("j") + jobs + ".pdf");
    std::vector<std::string> args = {
        "-o",          out,  "-j",        jobs, "--footer", "~page NO~ ~filename~",
        "--page-size", "A5", "--margins", "10"};
    args.insert(args.end(), rows.begin(), rows.end());
    // Without a fixed SOURCE_DATE_EPOCH the runs would carry the times at which they happened, and
    // the byte comparison could fail with no fault in the ordering.
    CommandResult r = Cli(args, {}, {"SOURCE_DATE_EPOCH=1236243600"});
    // Status 1 comes from the bad row alone; the PDF is still written with the pages of the other
    // seven.
    ASSERT_EQ(r.exitCode, 1) << r.err;
    std::string bytes = BytesWithoutDocumentId(out);
    // The first pass, with one worker, becomes the reference for the later ones, so "1" has to
    // stay first in the list of job counts.
    if (reference.empty()) {
      reference = bytes;
      referenceOut = r.out;
      // Two passes through the TIFF give 3 + 3 pages, the five other readable images one each, and
      // the bad file none: 11.
      EXPECT_EQ(PdfPageCount(out), 11);
    } else {
      // EXPECT_EQ would print both PDFs in full on a mismatch; comparing inside EXPECT_TRUE keeps
      // the failure message to one line.
      EXPECT_TRUE(bytes == reference) << "-j" << jobs << " differs from -j1";
      EXPECT_EQ(r.out, referenceOut);
    }
  }
  ExpectTempClean();
}

TEST_F(CliTest, SortOrdersAndOpenWithoutAViewer) {
  // Given as 10, 2, 1, an order that neither sort produces: natural gives 1, 2, 10, name gives 1,
  // 10, 2, and none must leave it alone. A sort that did nothing would therefore be noticed.
  std::vector<std::string> given = {Sample("02-ramp.png", "page10.png"),
                                    Sample("02-ramp.png", "page2.png"),
                                    Sample("02-ramp.png", "page1.png")};
  // The later runs overwrite args[1], the output path, and args[3], the sort order, by position,
  // so new arguments belong after these.
  std::vector<std::string> args = {"-o", Path("n.pdf"), "--sort", "natural", "--open"};
  args.insert(args.end(), given.begin(), given.end());
  // No viewer on the path: --open is harmless.
  CommandResult r = Cli(args, {}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            Lines({{Path("page1.png"), kOk}, {Path("page2.png"), kOk}, {Path("page10.png"), kOk}}));
  // By name the characters are compared one at a time: page10 comes before page2 because '1' is
  // less than '2', and page1.png before page10.png because '.' is less than '0'.
  args[3] = "name";
  args[1] = Path("m.pdf");
  r = Cli(args, {}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.out,
            Lines({{Path("page1.png"), kOk}, {Path("page10.png"), kOk}, {Path("page2.png"), kOk}}));
  args[3] = "none";
  args[1] = Path("k.pdf");
  r = Cli(args, {}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.out, Lines({{given[0], kOk}, {given[1], kOk}, {given[2], kOk}}));
}

// --json: one object a line, paths with newlines or bytes that are not
// UTF-8 included; the plain lines are not printed.
TEST_F(CliTest, JsonLinesForScripts) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  std::string scan = Sample("03-pages.tif", "scan.tif");
  std::string odd = Broken("new\nline.png");
  // The byte E9 is é in Latin-1, but alone it is not valid UTF-8, so this name cannot be put into
  // JSON as it is.
  std::string latin = Broken("caf\xE9.png");
  CommandResult r = Cli({"--json", "-o", Path("j.pdf"), a, odd, scan, latin});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Four rows and the summary make five. A line break printed raw from the second name would make
  // a sixth, and the ASSERT stops before the lines are indexed.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const std::string pdf = "[\"" + Path("j.pdf") + "\"]";
  // The whole line is compared, so the order of the keys and the null for a missing cause are
  // fixed for scripts as well as the values.
  EXPECT_EQ(lines[0],
            "{\"row\":0,\"path\":\"" + a +
                "\",\"status\":\"converted\",\"cause\":null,\"pages\":1,\"outputs\":" + pdf + "}");
  // In the source "\\n" is a backslash and an n, the JSON escape for the line break that the real
  // file name contains.
  EXPECT_EQ(lines[1], "{\"row\":1,\"path\":\"" + Path("new\\nline.png") +
                          "\",\"status\":\"failed\",\"cause\":\"not an image format that is "
                          "read\",\"pages\":0,\"outputs\":[]}");
  EXPECT_NE(lines[2].find("\"pages\":3"), std::string::npos) << lines[2];
  // EF BF BD is U+FFFD, put in place of the bad byte. As that loses the real name, pathHex has to
  // come with it.
  EXPECT_NE(lines[3].find("caf\xEF\xBF\xBD.png"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\"pathHex\":\""), std::string::npos) << lines[3];
  // The pages are 1 from the photo and 3 from the TIFF; the two broken files count as failed and
  // add no pages. The outputs name the one PDF once, not once for each converted row.
  EXPECT_EQ(lines[4],
            "{\"summary\":true,\"outcome\":\"completed\",\"exitStatus\":1,\"images\":4,"
            "\"converted\":2,\"failed\":2,\"notWritten\":0,\"pages\":4,\"outputs\":" +
                pdf + "}");
  // An independent parser reads every line, when one is installed.
  if (fs::exists("/usr/bin/python3")) {
    CommandResult parsed =
        RunCommand({"/usr/bin/python3", "-c",
                    "import json,sys\nfor l in sys.stdin: json.loads(l)\nprint('ok')"},
                   r.out);
    // json.loads raises an exception at the first line it cannot read, so "ok" is printed only if
    // the loop got through all of them.
    EXPECT_EQ(parsed.out, "ok\n") << parsed.err;
  }

  // Output names that are not UTF-8 come with their bytes, as paths do:
  // outputsHex, entry by entry (null for a name that is UTF-8).
  std::string latinJpeg = Sample("01-photo.jpg", "caf\xE9.jpg");
  r = Cli({"--json", "--separate", "-o", Path("sep"), a, latinJpeg});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const std::string latinPdf = Path("sep/caf\xE9.pdf");
  EXPECT_NE(lines[1].find(",\"outputs\":[\"" + Path("sep/caf\xEF\xBF\xBD.pdf") +
                          "\"],\"outputsHex\":[\"" + Hex(latinPdf) + "\"]}"),
            std::string::npos)
      << lines[1];
  // A row whose output names are all UTF-8 leaves the key out altogether instead of listing nulls.
  EXPECT_EQ(lines[0].find("outputsHex"), std::string::npos) << lines[0];
  // In the summary the null holds the place of a.pdf, so entry i of outputsHex still belongs to
  // entry i of outputs.
  EXPECT_NE(lines[2].find(",\"outputsHex\":[null,\"" + Hex(latinPdf) + "\"]"), std::string::npos)
      << lines[2];
  // The file on disk must have the raw byte in its name; the replacement character is for the JSON
  // text only.
  EXPECT_TRUE(fs::exists(latinPdf));
}

// Control characters in paths are shown escaped: one status line stays one
// line and no escape sequence reaches the terminal.
TEST_F(CliTest, ControlCharactersInPathsArePrintedEscaped) {
  // ESC [31m is the terminal sequence for red text. With the tab, carriage return and line break,
  // the name holds what could recolour, overwrite or split a status line.
  std::string odd = Broken("a\tb\x1b[31mred\rx\n.png");
  CommandResult r = Cli({"-o", Path("c.pdf"), odd});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string shown = Path("a\\tb\\x1b[31mred\\rx\\n.png");
  // The tab between path and status is the separator. Since the tab in the name is printed as \t,
  // a script that splits at the first real tab still gets the whole path.
  EXPECT_EQ(r.out, shown + "\t" + kFailed + "\n");
  EXPECT_NE(r.err.find(shown + ": not an image format that is read"), std::string::npos) << r.err;
  // Raw ESC and CR can be searched for outright. A raw line break cannot, because the messages end
  // in line breaks themselves; the match of the full escaped name above covers it.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

// -o - writes the PDF to standard output; the image - comes from standard input.
TEST_F(CliTest, StandardInputAndOutput) {
  const std::string jpeg = ReadFile(SamplesDir() / "01-photo.jpg");
  CommandResult r = Cli({"-o", "-", "-"}, jpeg);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Nothing may come before the PDF header, so a status line printed first on this stream would be
  // caught here.
  EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
  WriteFile(dir / "std.pdf", r.out);
  EXPECT_TRUE(PdfChecks(dir / "std.pdf"));
  // The image has no file name to take a bookmark title from, so it is called "stdin" there, while
  // its status line below says "-".
  EXPECT_EQ(PdfOutline(dir / "std.pdf").titles, std::vector<std::string>{"stdin"});
  EXPECT_NE(r.err.find("-\t" + kOk + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wrote standard output: 1 page"), std::string::npos) << r.err;
  ExpectTempClean();

  // Standard output that cannot take it: the run fails and says so.
  CommandResult full =
      RunCommand({"/bin/sh", "-c", "\"$0\" -o - \"$1\" >/dev/full",
                  (BinDir() / "tessaly-cli").string(), Sample("01-photo.jpg", "a.jpg")},
                 {}, {"TMPDIR=" + tmp.string()});
  // /dev/full is a Linux device on which writes fail as on a full disk. After -c and the script,
  // sh takes the next argument as $0, here the program, and the one after it as $1, the image. The
  // status of the program, the last command, becomes that of sh.
  EXPECT_EQ(full.exitCode, 3) << full.err;
  EXPECT_NE(full.err.find("cannot write the PDF to standard output: No space left on device"),
            std::string::npos)
      << full.err;
  // The success message must not appear next to the error, so it may be printed only once the
  // write is known to have worked.
  EXPECT_EQ(full.err.find("wrote standard output"), std::string::npos) << full.err;
  ExpectTempClean();

  // Nothing to write: standard output stays empty.
  CommandResult none = Cli({"-o", "-", Broken("bad.png")});
  EXPECT_EQ(none.exitCode, 1);
  // An empty stream, not a PDF without pages, is what the next program in a pipe gets when no
  // image could be read.
  EXPECT_EQ(none.out, "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // x.png is never created. A missing file would give status 1, so status 2 shows that the
  // combination is refused before the image is looked at. The last two rows would need standard
  // input twice, as two images or as a password and an image.
  for (const Case& c : std::vector<Case>{
           {{"-o", "-", "--separate", "x.png"}, "--separate"},
           {{"-o", "-", "--json", "x.png"}, "--json"},
           {{"-o", Path("o.pdf"), "-", "-"}, "only once"},
           {{"-o", Path("o.pdf"), "--encrypt", "--user-password-file", "-", "-"}, "both read"}}) {
    CommandResult u = Cli(c.args);
    EXPECT_EQ(u.exitCode, 2) << testing::PrintToString(c.args);
    EXPECT_NE(u.err.find(c.err), std::string::npos) << u.err;
  }
  ExpectTempClean();
}

// The image - among files: sorted by its name like them, read from
// standard input, and called - in its row while the others go by their
// paths.
TEST_F(CliTest, StandardInputAmongFilesKeepsItsPlaceAndName) {
  const std::string jpeg = ReadFile(SamplesDir() / "01-photo.jpg");
  const std::string a = Sample("01-photo.jpg", "a.jpg");
  const std::string b = Sample("01-photo.jpg", "b.jpg");
  // b is given first and a last, so the order must come from the sort. The "-" takes part under
  // that name: its code 0x2D is less than '/' at 0x2F, with which an absolute path begins.
  CommandResult r = Cli({"--json", "--sort", "name", "-o", Path("in.pdf"), b, "-", a}, jpeg);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Row numbers are given out after sorting: "-" was the second argument but is row 0.
  EXPECT_NE(r.out.find("{\"row\":0,\"path\":\"-\",\"status\":\"converted\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"row\":1,\"path\":\"" + a + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"row\":2,\"path\":\"" + b + "\""), std::string::npos) << r.out;
  // Bookmarks show the bare file names, while the JSON rows above carry the full paths.
  EXPECT_EQ(PdfOutline(dir / "in.pdf").titles,
            (std::vector<std::string>{"stdin", "a.jpg", "b.jpg"}));
  ExpectTempClean();
}

TEST_F(CliTest, HelpSpeaksTheUsersLanguage) {
  CommandResult help = Cli({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  // The brackets belong to the search, so a plain 0, 1 or 2 elsewhere in the help does no harm.
  for (const char* gone : {"(output type", "(0)", "(1)", "(2)"}) {
    EXPECT_EQ(help.out.find(gone), std::string::npos) << gone;
  }
  // Both ~minute~ and ~mintute~ have to be listed; the second is spelt that way on purpose here,
  // and correcting it would drop a check.
  for (const char* there :
       {"~year~", "~month~", "~date~", "~hour~", "~minute~", "~mintute~", "~page NO~", "~filename~",
        "e.g. scan.tif", "#$%# inserts a CR LF into the text; PDF readers show it on one line",
        "how many page units make an inch", "true size", "--json", "210x297mm", "130 cancelled"}) {
    EXPECT_NE(help.out.find(there), std::string::npos) << there;
  }
}

TEST_F(CliTest, FlagsWithoutEffectAreWarnedAbout) {
  std::string a = Sample("01-photo.jpg", "a.jpg");
  CommandResult r = Cli({"-o", Path("w.pdf"), "--scale-factor", "2", "--watermark-size", "9", a});
  // A flag without effect is only a warning: the PDF is written and the status stays 0.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* w : {"warning: --scale-factor has no effect without --scale factor",
                        "warning: --watermark-size has no effect without --watermark"}) {
    EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
  }
  // -y is needed because the first run has already written w.pdf. The page size is needed because
  // --scale factor draws a warning of its own when no page size is given.
  CommandResult quiet = Cli({"-o", Path("w.pdf"), "-y", "--scale", "factor", "--scale-factor", "2",
                             "--page-size", "A4", a});
  EXPECT_EQ(quiet.err.find("warning"), std::string::npos) << quiet.err;
}

TEST_F(CliTest, FailedRowsSayWhyOnStandardError) {
  std::string bad = Broken("bad.png");
  std::string missing = Path("missing.tif");
  std::string folder = dir.path().string();
  CommandResult r = Cli({"-o", Path("out.pdf"), bad, missing, folder});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Even with all rows failed the status is 1, not 2: the command line was in order, and each row
  // gets its status line in the order given.
  EXPECT_EQ(r.out, Lines({{bad, kFailed}, {missing, kFailed}, {folder, kFailed}}));
  for (const std::string& line : {bad + ": not an image format that is read",
                                  missing + ": no such file", folder + ": a folder"}) {
    // The program name in front and the line break behind make this a match of the complete
    // message, with nothing added after the cause.
    EXPECT_NE(r.err.find("tessaly-cli: " + line + "\n"), std::string::npos) << r.err;
  }
}

// The cast matters where char is signed: there the byte E9 is negative, would be less than 0x80,
// and would pass as ASCII. Empty text counts as ASCII.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The status lines follow the locale (English unless it is Chinese) or
// TESSALY_LANG; everything the program says under LANG=C is ASCII; the
// JSON words never change.
TEST_F(CliTest, StatusLinesSpeakTheLocalesLanguage) {
  std::string good = Sample("01-photo.jpg", "good.jpg");
  std::string bad = Broken("bad.jpg");
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string ok, failed;
  };
  // The four variables that can choose the language are listed first without a value, and a case
  // adds its own after them, so the language set in the tester's shell does not decide the result.
  const std::vector<std::string> unset = {"TESSALY_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
  auto with = [&](std::vector<std::string> set) {
    std::vector<std::string> env = unset;
    env.insert(env.end(), set.begin(), set.end());
    return env;
  };
  // LC_ALL wins over LANG, and TESSALY_LANG over the locale in both directions. German stands for
  // a locale without a translation and gets English.
  const Case cases[] = {
      {"no locale", with({}), "Success", "Cannot load file"},
      {"LANG=C", with({"LANG=C"}), "Success", "Cannot load file"},
      {"LANG=de_DE.UTF-8", with({"LANG=de_DE.UTF-8"}), "Success", "Cannot load file"},
      {"LANG=zh_CN.UTF-8", with({"LANG=zh_CN.UTF-8"}), kOk, kFailed},
      {"LC_ALL=C over LANG=zh_CN.UTF-8", with({"LC_ALL=C", "LANG=zh_CN.UTF-8"}), "Success",
       "Cannot load file"},
      {"TESSALY_LANG=zh, LANG=C", with({"TESSALY_LANG=zh", "LANG=C"}), kOk, kFailed},
      {"TESSALY_LANG=en, LANG=zh_CN.UTF-8", with({"TESSALY_LANG=en", "LANG=zh_CN.UTF-8"}),
       "Success", "Cannot load file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its out.pdf, and the plain run below gives no overwrite answer, so
    // the file has to go first.
    fs::remove(Path("out.pdf"));
    CommandResult r = Cli({"-o", Path("out.pdf"), good, bad}, {}, c.env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, Lines({{good, c.ok}, {bad, c.failed}}));
    // The English word marks the cases in which the messages must be ASCII; the Chinese words
    // could not pass. Standard error is checked as well, since the cause of the bad row is printed
    // there.
    if (c.ok == "Success") {
      EXPECT_TRUE(IsAscii(r.out + r.err)) << r.out << r.err;
    }
    // Here the file has just been written by the plain run, hence --overwrite.
    CommandResult json =
        Cli({"--json", "--overwrite", "-o", Path("out.pdf"), good, bad}, {}, c.env);
    EXPECT_NE(json.out.find("\"status\":\"converted\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"status\":\"failed\""), std::string::npos) << json.out;
  }
  // Help and the page-size list are ASCII under LANG=C as well.
  for (const char* flag : {"--help", "--list-page-sizes"}) {
    CommandResult r = Cli({flag}, {}, with({"LANG=C"}));
    EXPECT_EQ(r.exitCode, 0) << flag;
    EXPECT_TRUE(IsAscii(r.out + r.err)) << flag << "\n" << r.out << r.err;
  }
  CommandResult sizes = Cli({"--list-page-sizes"}, {}, with({"LANG=zh_CN.UTF-8"}));
  EXPECT_EQ(sizes.out.rfind("0\t使用图像大小\n", 0), 0u) << sizes.out;
  ExpectTempClean();
}

// A stamp character that no installed font has (fontconfig sees only
// Liberation here): every page is written without it, and the run says so
// once per character and stamp, on standard error and in the JSON summary.
TEST_F(CliTest, StampCharacterNoFontHasIsNamedOnce) {
  const fs::path conf = dir / "fonts.conf";
  // The cache directory lies in the test's own folder, so fontconfig does not depend on a cache
  // made for other fonts.
  WriteFile(conf,
            "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            "  <dir>/usr/share/fonts/truetype/liberation</dir>\n"
            "  <cachedir>" +
                (dir / "fc-cache").string() + "</cachedir>\n</fontconfig>\n");
  const std::string pdf = Path("stamped.pdf");
  // F0 93 80 80 is U+13000 and E5 8C 97 is U+5317. The first stands in both header and watermark
  // and must be reported for each; the second only in the header.
  std::vector<std::string> args = {"--json",
                                   "-o",
                                   pdf,
                                   "--header",
                                   "Scan \xF0\x93\x80\x80 ~page NO~ \xE5\x8C\x97",
                                   "--watermark",
                                   "\xF0\x93\x80\x80"};
  // Three pages carry the same stamps, so a warning given page by page would show up three times.
  for (int i = 0; i < 3; ++i)
    args.push_back(Sample("02-ramp.png", "p" + std::to_string(i) + ".png"));
  const CommandResult r = Cli(args, {}, {"FONTCONFIG_FILE=" + conf.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string header =
      "warning: no installed font has U+13000; it is left out of the header\n";
  const std::string watermark =
      "warning: no installed font has U+13000; it is left out of the watermark\n";
  const std::string han = "warning: no installed font has U+5317; it is left out of the header\n";
  for (const std::string& line : {header, watermark, han}) {
    // The second search starts one character after the first match, so it finds a repeat wherever
    // it stands.
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "told twice:\n" << r.err;
  }
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_FALSE(lines.empty());
  // The summary holds the same texts without "warning: " and the line break, the header's two
  // characters first and then the watermark's.
  EXPECT_NE(lines.back().find("\"warnings\":[\"no installed font has U+13000; it is left out of "
                              "the header\",\"no installed font has U+5317; it is left out of the "
                              "header\",\"no installed font has U+13000; it is left out of the "
                              "watermark\"]"),
            std::string::npos)
      << lines.back();
  // The rest of the header is there on every page.
  const auto text = RunCommand({"/usr/bin/pdftotext", pdf, "-"});
  int scans = 0;
  for (size_t at = text.out.find("Scan"); at != std::string::npos;
       at = text.out.find("Scan", at + 1)) {
    ++scans;
  }
  // One "Scan" for each of the three pages: leaving out a character must not drop the rest of the
  // header.
  EXPECT_EQ(scans, 3) << text.out;
}

}  // namespace
}  // namespace tessaly::test
