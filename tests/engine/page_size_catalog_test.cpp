// The page-size table and its PageSize.txt file.
#include "settings/page_size_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/mount_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Checks that a page-size table read from PageSize.txt, or the built-in one when the file cannot
// be used, holds the right rows and goes back to the file in normalised form. A PageSizeCatalog
// reads the file when constructed and saves when destroyed, so inner braces force the save before
// a test reads the file again. Other tests cover what must not be overwritten and where the file
// lives. Two tests change process-wide state, the environment or the locale, and restore it at
// their end.
std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFile(p));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CatalogTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "PageSize.txt").string(); }
  test::ScratchDir dir_;
};

TEST_F(CatalogTest, MissingFileGivesBuiltInRowsAndIsWritten) {
  {
    PageSizeCatalog catalog(Path());
    ASSERT_EQ(catalog.GetCount(), 26);
    EXPECT_EQ(catalog.GetAt(0).name, "11x17");
    EXPECT_EQ(catalog.GetAt(5).GetDisplayText(), "A4  209.903 X 297.039(mm)");
    EXPECT_EQ(catalog.GetAt(5).key, "a4");
    EXPECT_EQ(catalog.GetAt(22).name, "ledger");
    EXPECT_EQ(catalog.GetAt(25).GetDisplayText(), "note  190.5 X 254.0(mm)");
    EXPECT_FALSE(fs::exists(Path()));  // written on destruction
  }
  const std::vector<std::string> lines = Lines(Path());
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "11x17,279.4 X 431.8(mm),11x17,279.400000,431.800000");
  EXPECT_EQ(lines[5], "A4,209.903 X 297.039(mm),a4,209.903000,297.039000");
  EXPECT_EQ(lines[13], "B0,1000.48 X 1413.93(mm),b0,1000.480000,1413.930000");
  EXPECT_EQ(lines[25], "note,190.5 X 254.0(mm),note,190.500000,254.000000");
  // Read back, the table is the same.
  PageSizeCatalog again(Path());
  ASSERT_EQ(again.GetCount(), 26);
  // The file holds six decimals, and reading it back must give the very same doubles: 209.903000
  // parses to the double of 209.903.
  for (int i = 0; i < 26; ++i) {
    const PageSizeEntry a = again.GetAt(i);
    const PageSizeEntry& b = PageSizeCatalog::BuiltIn()[static_cast<size_t>(i)];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.widthMm, b.widthMm);
    EXPECT_EQ(a.heightMm, b.heightMm);
  }
}

// The example installed beside the program is the built-in table as saved.
TEST_F(CatalogTest, InstalledExampleIsTheBuiltInTable) {
  { PageSizeCatalog catalog(Path()); }
  EXPECT_EQ(test::ReadFile(test::SourceDir() / "resources" / "PageSize.txt.example"),
            test::ReadFile(Path()));
}

TEST_F(CatalogTest, LookupIgnoresCaseAndTakesTheFirstMatch) {
  PageSizeCatalog catalog(Path());
  double w = -1, h = -1;
  ASSERT_TRUE(catalog.Lookup("a4", w, h));
  EXPECT_EQ(w, 209.903);
  EXPECT_EQ(h, 297.039);
  ASSERT_TRUE(catalog.Lookup("a0", w, h));  // name A0; its key a0 plays no part
  EXPECT_EQ(w, 839.611);
  ASSERT_TRUE(catalog.Lookup("LeTTer", w, h));
  EXPECT_EQ(w, 215.9);
  // Reset to a value no size has, so that the misses below can show they left both untouched. The
  // trailing blank in the name counts: nothing is trimmed before the comparison.
  w = h = -1;
  EXPECT_FALSE(catalog.Lookup("archa ", w, h));
  EXPECT_FALSE(catalog.Lookup("", w, h));
  EXPECT_EQ(w, -1);  // untouched on a miss
  EXPECT_EQ(h, -1);
}

// One table of file contents: what the catalogue holds, and what it writes.
TEST_F(CatalogTest, FileCases) {
  struct Row {
    std::string name, description, key;
    double width, height;
  };
  // A field counts only when a comma ends it, except the height, which takes the rest of the line.
  // So "onlyname" loses even its name, and "A4,x,a4,210" keeps its key but not its width, which
  // becomes 0. Numbers are read as far as they parse: 210mm is 210, 0x10 is 16, abc is 0.
  struct Case {
    std::string label;
    std::string file;
    std::vector<Row> rows;  // empty: the built-in table
  };
  // Lines are taken in pieces of at most 1023 characters, and each piece becomes a row. Of 1500 x,
  // 1023 make a row without a comma, hence empty, and 1500 - 1023 = 477 begin the next one.
  const std::string x1500(1500, 'x');
  // These fill a piece exactly, so their line feed is left over and becomes a blank row of its
  // own. With 1022 characters the line feed still fits and there is one row.
  const std::string x1023(1023, 'x');
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"one custom line",
       "Custom,100 X 100(mm),custom,100,100\n",
       {{"Custom", "100 X 100(mm)", "custom", 100, 100}}},
      {"no final line feed", "A,a,ka,1.5,2.25", {{"A", "a", "ka", 1.5, 2.25}}},
      {"short lines",
       "A4,x,a4,210\nB5,y\nonlyname\n,,,\nC,c,kc,1,2\n",
       {{"A4", "x", "a4", 0, 0},
        {"B5", "", "", 0, 0},
        {"", "", "", 0, 0},
        {"", "", "", 0, 0},  // three commas, no width text end
        {"C", "c", "kc", 1, 2}}},
      {"blank line",
       "A,a,ka,1,2\n\nB,b,kb,3,4\n",
       {{"A", "a", "ka", 1, 2}, {"", "", "", 0, 0}, {"B", "b", "kb", 3, 4}}},
      {"letters in numbers",
       "W,d,k,210mm,abc\nE,d,k, 1e2,-5\nH,d,k,0x10,+.5\n",
       {{"W", "d", "k", 210, 0}, {"E", "d", "k", 100, -5}, {"H", "d", "k", 16, 0.5}}},
      {"rest of the line is the height",
       "A4,x,a4,210,297,extra,more\n",
       {{"A4", "x", "a4", 210, 297}}},
      {"no trimming", " A , b ,c , 1 , 2 \n", {{" A ", " b ", "c ", 1, 2}}},
      {"CR LF", "A,a,ka,1,2\r\nB,b,kb,3,4\r\n", {{"A", "a", "ka", 1, 2}, {"B", "b", "kb", 3, 4}}},
      {"lone CR stays", "A,a\r,ka,1,2\n", {{"A", "a\r", "ka", 1, 2}}},
      {"long line in chunks",
       x1500 + ",d,k,1,2\n",
       {{"", "", "", 0, 0}, {std::string(477, 'x'), "d", "k", 1, 2}}},
      {"exactly 1023 characters",
       x1023 + "\nN,d,k,1,2\n",
       {{"", "", "", 0, 0}, {"", "", "", 0, 0}, {"N", "d", "k", 1, 2}}},
      {"1022 characters",
       std::string(1018, 'y') + ",,,,\n",
       {{std::string(1018, 'y'), "", "", 0, 0}}},
      {"names with blanks and duplicates",
       "My size,a,k,1,2\nDup,a,k,3,4\nDup,b,k,5,6\n",
       {{"My size", "a", "k", 1, 2}, {"Dup", "a", "k", 3, 4}, {"Dup", "b", "k", 5, 6}}},
      {"UTF-8 text", "纸,说明,k,1,2\n", {{"纸", "说明", "k", 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFile(Path(), c.file);
    std::vector<std::string> expectedLines;
    {
      PageSizeCatalog catalog(Path());
      if (c.rows.empty()) {
        EXPECT_EQ(catalog.GetCount(), 26);
        continue;
      }
      ASSERT_EQ(catalog.GetCount(), static_cast<int>(c.rows.size()));
      for (size_t i = 0; i < c.rows.size(); ++i) {
        const PageSizeEntry e = catalog.GetAt(static_cast<int>(i));
        EXPECT_EQ(e.name, c.rows[i].name) << "row " << i;
        EXPECT_EQ(e.description, c.rows[i].description) << "row " << i;
        EXPECT_EQ(e.key, c.rows[i].key) << "row " << i;
        EXPECT_EQ(e.widthMm, c.rows[i].width) << "row " << i;
        EXPECT_EQ(e.heightMm, c.rows[i].height) << "row " << i;
        char w[64], h[64];
        // The saved form has six decimals whatever was read, so 0x10 must come back as 16.000000.
        std::snprintf(w, sizeof w, "%f", c.rows[i].width);
        std::snprintf(h, sizeof h, "%f", c.rows[i].height);
        expectedLines.push_back(c.rows[i].name + "," + c.rows[i].description + "," + c.rows[i].key +
                                "," + w + "," + h);
      }
    }
    // Saved in the normalised form: every row with five fields.
    EXPECT_EQ(Lines(Path()), expectedLines);
  }
}

// Both rows stay in the table and in its display texts, but a lookup by name reaches only the
// first; the 5 x 6 of the second cannot be had through Lookup.
TEST_F(CatalogTest, DuplicateNamesGiveTheFirstSize) {
  test::WriteFile(Path(), "Dup,a,k,3,4\nDup,b,k,5,6\n");
  PageSizeCatalog catalog(Path());
  double w = 0, h = 0;
  ASSERT_TRUE(catalog.Lookup("dup", w, h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(catalog.GetAt(1).GetDisplayText(), "Dup  b");
}

TEST_F(CatalogTest, BlankRowShowsAsTwoBlanks) {
  test::WriteFile(Path(), "A,a,ka,1,2\n\n");
  PageSizeCatalog catalog(Path());
  EXPECT_EQ(catalog.GetAt(1).GetDisplayText(), "  ");
}

TEST_F(CatalogTest, FailedSaveIsSilentAndLeavesNothingBehind) {
  // A folder where the file should be: never replaced, nothing reported.
  fs::create_directory(Path());
  { PageSizeCatalog catalog(Path()); }
  EXPECT_TRUE(fs::is_directory(Path()));
  // The single entry is the folder itself, so a failed save leaves no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

  // A read-only file system: as root, permission bits prove nothing.
  const fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
  // Not in normalised form, so the catalogue has a change to save. With 1.000000 in place of 1 it
  // would not try, and the read-only mount would prove nothing.
  test::WriteFile(ro / "PageSize.txt", "Old,o,old,1,1\n");
  std::string after;
  {
    test::PrivateMount mount;
    if (!mount.ReadOnly(ro.string())) GTEST_SKIP() << mount.why();
    {
      // The catalogue must be destroyed while the mount is still in force, since its destructor is
      // what tries to write. Hence the inner block, and the read of the file before the mount
      // goes.
      PageSizeCatalog catalog((ro / "PageSize.txt").string());
      EXPECT_EQ(catalog.GetCount(), 1);
    }
    after = test::ReadFile(ro / "PageSize.txt");
  }
  EXPECT_EQ(after, "Old,o,old,1,1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1);
}

// The text is not normalised, so a save does take place. It has to go through the link: putting a
// new file at Path() would replace the link and leave real.txt with its old numbers.
TEST_F(CatalogTest, SaveKeepsALinkAndItsTarget) {
  const fs::path real = dir_ / "real.txt";
  test::WriteFile(real, "A,a,ka,1,2\n");
  fs::create_symlink(real, Path());
  { PageSizeCatalog catalog(Path()); }
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(test::ReadFile(real), "A,a,ka,1.000000,2.000000\n");
}

// Only a regular file, or a link to one, of at most 1 MiB that holds page-size
// lines is read. Anything else gives the built-in rows and a problem, never
// blocks, and is never written to, nor is what a link points to.
TEST_F(CatalogTest, OnlyASmallRegularFileOfPageSizesIsUsed) {
  const std::string line = "A,a,ka,1.000000,2.000000\n";  // 25 bytes, normalised
  std::string fits;
  while (fits.size() + line.size() <= static_cast<size_t>(kMaxCatalogFileBytes)) fits += line;
  // 41943 lines of 25 bytes make 1048575, one byte short of 1 MiB, so no '#' is added and the last
  // line feed forms a blank row: 41944 rows in all. At least one byte must be left after the whole
  // lines, or the subtraction wraps round.
  fits.append(static_cast<size_t>(kMaxCatalogFileBytes) - fits.size() - 1, '#');
  fits += '\n';
  ASSERT_EQ(fits.size(), static_cast<size_t>(kMaxCatalogFileBytes));
  const fs::path target = dir_ / "target";
  struct Case {
    std::string label;
    std::function<void()> make;  // makes Path() (and `target`)
    CatalogFileProblem problem;
    int rows;  // what the table holds
  };
  auto linkTo = [this](const fs::path& to) { fs::create_symlink(to, Path()); };
  const std::vector<Case> cases = {
      {"a link to a catalogue",
       [&] {
         test::WriteFile(target, "A,a,ka,1,2\n");
         linkTo(target);
       },
       CatalogFileProblem::None, 1},
      {"a link to other text",
       [&] {
         test::WriteFile(target, "export PATH=/bin\nalias ll='ls -l'\n");
         linkTo(target);
       },
       CatalogFileProblem::NotText, 26},
      {"a binary file",
       [&] {
         test::WriteFile(Path(), std::string("A,a,ka,1,2\n\0\x7f"
                                             "ELF",
                                             15));
       },
       CatalogFileProblem::NotText, 26},
      {"only blank lines", [&] { test::WriteFile(Path(), "\n\n"); }, CatalogFileProblem::NotText,
       26},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0); },
       CatalogFileProblem::NotRegular, 26},
      {"a link to /dev/zero", [&] { linkTo("/dev/zero"); }, CatalogFileProblem::NotRegular, 26},
      {"a link to /dev/null", [&] { linkTo("/dev/null"); }, CatalogFileProblem::NotRegular, 26},
      {"a folder", [&] { fs::create_directory(Path()); }, CatalogFileProblem::NotRegular, 26},
      {"a link to nothing", [&] { linkTo(target); }, CatalogFileProblem::NotRegular, 26},
      {"exactly 1 MiB", [&] { test::WriteFile(Path(), fits); }, CatalogFileProblem::None,
       static_cast<int>(fits.size() / line.size()) + 1},
      {"1 MiB and a byte", [&] { test::WriteFile(Path(), fits + "\n"); },
       CatalogFileProblem::TooLarge, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Path());
    // remove_all takes away a link but not what it points to, so the target needs its own call; a
    // leftover would turn the link to nothing into a link to a file.
    fs::remove_all(target);
    c.make();
    // Looks at the name itself without following a link. For the link to nothing this is false and
    // must stay so: writing through the link would create the target.
    const bool hadTarget = fs::exists(fs::symlink_status(target));
    const std::string targetBefore = hadTarget ? test::ReadFile(target) : "";
    {
      PageSizeCatalog catalog(Path());
      EXPECT_EQ(catalog.fileProblem(), c.problem);
      EXPECT_EQ(catalog.GetCount(), c.rows);
      if (c.problem != CatalogFileProblem::None) {
        EXPECT_NE(CatalogProblemText(c.problem, Path()).find(Path()), std::string::npos);
      }
    }
    if (c.problem == CatalogFileProblem::None) continue;
    // Nothing was written: not the file, not a link's target, nothing beside.
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), hadTarget);
    if (hadTarget) {
      EXPECT_EQ(test::ReadFile(target), targetBefore);
    }
    // Keeps out the pipe, where a read would block, as well as links and folders.
    if (fs::is_regular_file(fs::symlink_status(Path()))) {
      EXPECT_NE(test::ReadFile(Path()).size(), 0u);
      EXPECT_NE(test::ReadFile(Path()).find("\n"), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()),
              hadTarget ? 2 : 1);
  }
}

// The table goes back to the file only when its text changes, never when the
// catalogue is dropped by an exception, and a file made meanwhile where none
// was is kept.
TEST_F(CatalogTest, WrittenBackOnlyWhenItChanged) {
  // Already normalised: left alone (same file, same time stamp).
  test::WriteFile(Path(), "A,a,ka,1.000000,2.000000\n");
  // A day back, so that a write would visibly move the time stamp; the inode check catches a new
  // file put in its place.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(Path(), old);
  struct stat before {};
  ASSERT_EQ(stat(Path().c_str(), &before), 0);
  { PageSizeCatalog catalog(Path()); }
  struct stat after {};
  ASSERT_EQ(stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fs::last_write_time(Path()), old);

  // Dropped by an exception: neither created nor normalised.
  for (const std::string& content : {std::string(), std::string("A,a,ka,1,2\n")}) {
    fs::remove(Path());
    if (!content.empty()) test::WriteFile(Path(), content);
    try {
      PageSizeCatalog catalog(Path());
      // Thrown while the catalogue is alive, so its destructor runs during unwinding. It has
      // something to save in both rounds, either a missing file or text that is not normalised,
      // and must leave it.
      throw std::runtime_error("a usage error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fs::exists(Path()), !content.empty());
    if (!content.empty()) {
      EXPECT_EQ(test::ReadFile(Path()), content);
    }
  }

  // Missing when read, made by someone else before the save: kept.
  fs::remove(Path());
  {
    PageSizeCatalog catalog(Path());
    // Written after the constructor has found no file. The destructor would normally create one,
    // so it has to notice the newcomer rather than rely on what was true at the start.
    test::WriteFile(Path(), "Mine,m,km,5,6\n");
  }
  EXPECT_EQ(test::ReadFile(Path()), "Mine,m,km,5,6\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// An installed program (PREFIX/bin beside PREFIX/share/tessaly) uses the
// configuration folder only, even where it could write its own folder; a
// build folder or a portable copy keeps the file beside the program.
TEST_F(CatalogTest, InstalledProgramKeepsTheFileInTheConfigFolder) {
  const fs::path prefix = dir_ / "usr";
  fs::create_directories(prefix / "bin");
  test::WriteFile(prefix / "bin" / "PageSize.txt", "Old,o,old,1,1\n");
  const std::string bin = (prefix / "bin").string() + "/";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv, and the old value is needed at
  // the end.
  const std::string saved = xdg ? xdg : "";
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  // No share/tessaly lies beside bin yet, so the program counts as a portable copy. Creating that
  // folder is all that changes before the next check, which then ignores the PageSize.txt still
  // lying in bin.
  EXPECT_EQ(PageSizeCatalog::FilePathFor(bin), bin + "PageSize.txt");  // a portable copy
  fs::create_directories(prefix / "share" / "tessaly");
  EXPECT_EQ(PageSizeCatalog::FilePathFor(bin), (dir_ / "config/tessaly/PageSize.txt").string());
  EXPECT_EQ(PageSizeCatalog::FilePathFor(bin.substr(0, bin.size() - 1) + "//"),
            (dir_ / "config/tessaly/PageSize.txt").string());
  const fs::path other = dir_ / "build";
  fs::create_directories(other);
  EXPECT_EQ(PageSizeCatalog::FilePathFor(other.string() + "/"), (other / "PageSize.txt").string());
  // Unsetting differs from setting an empty value, so a variable that was absent is removed again.
  // Otherwise later tests in this process would see the scratch folder.
  if (xdg) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(CatalogTest, FilePathBesideExecutableOrInConfigFolder) {
  // The test executable's folder is writable: the file lies beside it.
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  const fs::path beside =
      fs::path(std::string(exe, static_cast<size_t>(n))).parent_path() / "PageSize.txt";
  EXPECT_EQ(PageSizeCatalog::GetFilePath(), beside.string());
}

// Numbers keep their full stop whatever the process locale is.
TEST_F(CatalogTest, GermanLocaleDoesNotChangeNumbers) {
  const fs::path locales = dir_ / "locales";
  fs::create_directory(locales);
  const test::CommandResult made = test::RunCommand(
      {test::Tool("localedef"), "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()});
  if (!fs::exists(locales / "de_DE.UTF-8" / "LC_NUMERIC")) {
    GTEST_SKIP() << "cannot build the de_DE.UTF-8 locale: " << made.err;
  }
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is really in force

  test::WriteFile(Path(), "A,a,ka,209.903,297.5\n");
  double w = 0, h = 0;
  {
    // Reads and saves under the German locale. A parser that followed it would stop at the full
    // stop and give 209, and a saved 209,903000 would be split at its comma into two fields.
    PageSizeCatalog catalog(Path());
    ASSERT_TRUE(catalog.Lookup("A", w, h));
  }
  const std::string saved = test::ReadFile(Path());
  // Set back only after the save, which has to happen under the German locale. Left in force, it
  // would make snprintf in FileCases write decimal commas into its expected lines.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(w, 209.903);
  EXPECT_EQ(h, 297.5);
  EXPECT_EQ(saved, "A,a,ka,209.903000,297.500000\n");
}

}  // namespace
}  // namespace tessaly
