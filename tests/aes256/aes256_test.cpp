// AES-256 (revision 6) documents: what the passwords become, and files that
// qpdf and poppler open with the right password only, with every string and
// stream decrypting to what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/pdf/aes256_security_internal.h"
#include "engine/pdf/pdf_output.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::AllMatches;
using test::CommandResult;
using test::RunCommand;

// Makes encrypted PDFs in two ways, in this process through PdfOutput and by running tessaly-cli,
// then judges them from outside by the exit codes and printed text of qpdf and the poppler tools.
// The two helpers put the program path first and the password option right after it, so callers
// pass only the tool's own arguments. An empty password adds no option at all, which is how a test
// opens a file without one. The fixture keeps inputs, password files and results in a scratch
// folder, and the password preparation test needs none of this and calls the function directly.
CommandResult Qpdf(std::vector<std::string> args, const std::string& password = {}) {
  args.insert(args.begin(), "/usr/bin/qpdf");
  if (!password.empty()) args.insert(args.begin() + 1, "--password=" + password);
  return RunCommand(args);
}

// A poppler tool with -upw (or -opw) when a password is given.
CommandResult Poppler(const std::string& tool, std::vector<std::string> args,
                      const std::string& password = {}, const char* which = "-upw") {
  args.insert(args.begin(), "/usr/bin/" + tool);
  // Both words go in before the caller's arguments: pdftotext with {pdf, "-"} and password pw
  // becomes "pdftotext -upw pw <pdf> -".
  if (!password.empty()) args.insert(args.begin() + 1, {which, password});
  return RunCommand(args);
}

// Accepted passwords are compared byte for byte with the expected UTF-8, and refused ones must
// throw PasswordError instead of returning a shortened or altered password.
TEST(PreparePasswordTest, SaslPrepAndTheLengthLimit) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;  // empty with `refused`
    bool refused = false;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\xA0b" would be read as a single escape. The NUL case gives its length of 3, since a
  // std::string made from the bare literal would end at the NUL and test just "a". The
  // right-to-left case fails the bidirectional rule of stringprep, by which text with such a
  // letter must also end in one, and here it ends in the digit 1.
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII unchanged", "user", "user"},
      {"letter case kept", "USER", "USER"},
      {"soft hyphen mapped to nothing", "I\xC2\xADX", "IX"},
      {"no-break space becomes a space",
       "a\xC2\xA0"
       "b",
       "a b"},
      {"compatibility form (NFKC)", "\xE2\x85\xA8", "IX"},
      {"feminine ordinal (NFKC)", "\xC2\xAA", "a"},
      {"composed letter unchanged", "p\xC3\xA4ss", "p\xC3\xA4ss"},
      {"combining mark composed", "pa\xCC\x88ss", "p\xC3\xA4ss"},
      {"Chinese unchanged", "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\xAF\x86\xE7\xA0\x81"},
      {"cut to 127 bytes", std::string(200, 'a'), std::string(127, 'a')},
      {"control character", "bell\x07", "", true},
      {"tab", "a\tb", "", true},
      {"right-to-left then digit", "\xD8\xA7\x31", "", true},
      {"not UTF-8",
       "\xFF\xFE"
       "abc",
       "", true},
      {"NUL inside", std::string("a\0b", 3), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_THROW(internal::PreparePassword(c.in), internal::PasswordError);
    } else {
      EXPECT_EQ(internal::PreparePassword(c.in), c.out);
    }
  }
}

// Offers two routes to a file: WriteDocument drives PdfOutput directly, while Cli also covers
// option parsing, exit codes and messages.
class Aes256Test : public ::testing::Test {
 protected:
  test::ScratchDir dir;

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  CommandResult Cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), (test::BinDir() / "tessaly-cli").string());
    // The temporary folder is a subfolder of its own, so a test can check that it is empty without
    // counting the inputs and outputs beside it. Creating it again on a later call does no harm.
    fs::create_directories(dir / "tmp");
    env.push_back("TMPDIR=" + (dir / "tmp").string());
    return RunCommand(args, {}, env);
  }

  // A document of one page per JPEG, written directly.
  void WriteDocument(const std::string& pdf, const std::vector<std::string>& jpegs,
                     EncryptionOptions encryption) {
    // Set here so that no caller has to remember it; the parameter is a copy, so the caller's
    // options stay as they were.
    encryption.aes256 = true;
    OutputOptions options;
    // With the date held constant, the clock is no reason for two files of the same JPEG to
    // differ, which matters where FreshKeysAndIvsEveryTime compares two of them.
    options.fixedCreationDate = "D:20090305090700Z";
    PdfOutput out(pdf, DocumentKind::SingleFile, encryption, options);
    for (const std::string& jpeg : jpegs) {
      std::unique_ptr<EmbeddedJpeg> image = out.EmbedJpeg(jpeg);
      const double w = PdfOutput::ImageWidth(*image);
      const double h = PdfOutput::ImageHeight(*image);
      out.AddPage(*image, PageSize{w, h}, Placement{});
      out.AddBookmark(fs::path(jpeg).filename().string());
    }
    ConversionSettings s;
    // FreshKeysAndIvsEveryTime searches the raw file for the first word of this title, so the two
    // must change together.
    s.title = "Secret title";
    out.SetInfo(s);
    // Comes last, after the pages, bookmarks and information have all been handed over.
    out.Commit();
  }
};

// Image streams of every size (one block, block boundaries, past the 1 MiB
// copy buffer) decrypt to the JPEG's bytes, and the file passes qpdf.
TEST_F(Aes256Test, ImageBytesComeBackUnchanged) {
  struct Jpeg {
    const char* name;
    int width, height, components;
    bool noise;
  };
  // The large picture must stay last, because the size check below looks at paths.back(). Its
  // noise keeps the JPEG from compressing to less than the buffer size.
  const Jpeg jpegs[] = {{"tiny.jpg", 1, 1, 1, false},
                        {"grey.jpg", 40, 30, 1, false},
                        {"cmyk.jpg", 30, 50, 4, false},
                        {"large.jpg", 1500, 1000, 3, true}};
  std::vector<std::string> paths;
  for (const Jpeg& j : jpegs) {
    paths.push_back(Path(j.name));
    test::WriteTestJpeg(paths.back(), j.width, j.height, j.components, j.noise);
  }
  ASSERT_GT(fs::file_size(paths.back()), 1u << 20);  // past the copy buffer
  const std::string pdf = Path("images.pdf");
  WriteDocument(pdf, paths, EncryptionOptions{"user", "owner", true, 4});

  EXPECT_EQ(Qpdf({"--check", pdf}, "user").exitCode, 0);
  const CommandResult list = Poppler("pdfimages", {"-list", pdf}, "user");
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // After "image" the listing has seven columns (width, height, color, comp, bpc, enc, interp) and
  // then the object number, which is the part captured and given to qpdf.
  const std::vector<std::string> objects =
      AllMatches(list.out, R"(\n\s*\d+\s+\d+\s+image(?:\s+\S+){7}\s+(\d+))");
  // Has to stop the test on a mismatch, since the loop pairs objects[i] with paths[i]: one image
  // per page, in the order written.
  ASSERT_EQ(objects.size(), paths.size()) << list.out;
  for (size_t i = 0; i < paths.size(); ++i) {
    // Raw stream data is decrypted but not unfiltered, so what comes out is the JPEG file itself
    // and not its pixels.
    const CommandResult raw =
        Qpdf({"--show-object=" + objects[i], "--raw-stream-data", pdf}, "user");
    // Compared inside EXPECT_TRUE so that a failure prints the path and not a megabyte of binary
    // data.
    EXPECT_TRUE(raw.out == test::ReadFile(paths[i])) << paths[i];
  }
}

// Keys, salts and IVs are fresh: the same document twice gives different
// password entries and different ciphertexts, and within one file equal
// strings (the empty information entries) differ.
TEST_F(Aes256Test, FreshKeysAndIvsEveryTime) {
  const std::string jpeg = Path("grey.jpg");
  test::WriteTestJpeg(jpeg, 40, 30, 1);
  WriteDocument(Path("a.pdf"), {jpeg}, EncryptionOptions{"", "owner", true, 0});
  WriteDocument(Path("b.pdf"), {jpeg}, EncryptionOptions{"", "owner", true, 0});
  const std::string a = test::ReadFile(Path("a.pdf"));
  const std::string b = test::ReadFile(Path("b.pdf"));
  for (const char* key : {"U", "O", "UE", "OE", "Perms", "Subject"}) {
    // The "<" must follow the key at once, so "/U" does not also match "/UE", nor "/O" match
    // "/OE".
    const std::string pattern = std::string("/") + key + "<([0-9A-F]+)>";
    const std::vector<std::string> inA = AllMatches(a, pattern);
    const std::vector<std::string> inB = AllMatches(b, pattern);
    ASSERT_EQ(inA.size(), 1u) << key;
    ASSERT_EQ(inB.size(), 1u) << key;
    EXPECT_NE(inA[0], inB[0]) << key;
  }
  std::set<std::string> empties;
  for (const char* key : {"Author", "Subject", "Keywords", "Creator"}) {
    const std::vector<std::string> found = AllMatches(a, std::string("/") + key + "<([0-9A-F]+)>");
    ASSERT_EQ(found.size(), 1u) << key;
    // 64 hex digits are 32 bytes: 16 of IV and 16 of padding, as an empty string still takes one
    // full block.
    EXPECT_EQ(found[0].size(), 64u) << key << ": IV and one padding block";
    empties.insert(found[0]);
  }
  // Four equal plaintexts under one key would encrypt alike if an IV were repeated, and the set
  // would then hold fewer than four.
  EXPECT_EQ(empties.size(), 4u);
  // Nothing readable: no bookmark title or information text in the clear.
  EXPECT_EQ(a.find("grey.jpg"), std::string::npos);
  // The producer entry, which pdfinfo is expected to show in the clear once a file is opened with
  // its password.
  EXPECT_EQ(a.find("Qorva"), std::string::npos);
  EXPECT_EQ(a.find("Secret"), std::string::npos);
}

// Runs as a user makes them: qpdf and poppler open the file with the user
// or owner password only, report AES-256 (R6) and the permissions chosen,
// and read the bookmarks, stamps and information as written.
TEST_F(Aes256Test, EncryptedRunsOpenWithTheirPasswordsOnly) {
  struct Case {
    const char* name;
    std::string user;
    std::string owner;
    const char* allow;
    std::vector<std::string> allowed;  // qpdf's permission lines that read "allowed"
  };
  // Longer than both limits that matter below: the 127 bytes that count in a password and the 32
  // that the poppler tools take.
  const std::string longPassword(150, 'k');
  const Case cases[] = {
      {"both passwords, print", "user1", "owner1", "print", {"print low resolution"}},
      {"no user password, nothing allowed", "", "owner1", "none", {}},
      {"non-ASCII, owner as user, all three",
       "p\xC3\xA4ss \xE5\xAF\x86\xE7\xA0\x81",
       "",
       "print,copy,modify",
       {"extract for any purpose", "print low resolution", "modify other"}},
      {"long password, copy", longPassword, "o", "copy", {"extract for any purpose"}},
  };
  // Every line is looked up in each run that checks permissions, so one granted by mistake fails
  // as surely as one missing. "print", for example, is expected to allow low resolution and leave
  // high resolution "not allowed".
  const std::vector<std::string> qpdfPermissions = {
      "extract for accessibility", "extract for any purpose",
      "print low resolution",      "print high resolution",
      "modify document assembly",  "modify forms",
      "modify annotations",        "modify other"};
  // The copy has a Chinese name so that the bookmarks and the ~filename~ header carry text outside
  // Latin-1.
  fs::copy_file(test::SamplesDir() / "03-pages.tif", dir / "扫描.tif");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = Path("run" + std::to_string(n) + ".pdf");
    const std::string userFile = Path("u" + std::to_string(n));
    // The increment belongs in this last use of n, so that the PDF and both password files of a
    // run share one number.
    const std::string ownerFile = Path("o" + std::to_string(n++));
    test::WriteFile(userFile, c.user);
    test::WriteFile(ownerFile, c.owner);
    const CommandResult run =
        Cli({"-o", pdf, "--encryption", "aes-256", "--user-password-file", userFile,
             "--owner-password-file", ownerFile, "--allow", c.allow, "--title", "Bericht 中文",
             "--header", "Kopf ~filename~", "--footer", "Seite ~page NO~", "--watermark", "水印",
             Path("扫描.tif")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::ReadFile(pdf).substr(0, 8), "%PDF-1.7");

    // With no owner password given, the user password is expected to open the file as owner too.
    const std::string owner = c.owner.empty() ? c.user : c.owner;
    // poppler's tools take at most 32 bytes of a password argument.
    const bool poppler = c.user.size() <= 32 && owner.size() <= 32;
    // No password: refused unless the user password is empty.
    EXPECT_EQ(Qpdf({"--check", pdf}).exitCode == 0, c.user.empty());
    EXPECT_EQ(Poppler("pdftotext", {pdf, "-"}).exitCode == 0, c.user.empty());
    // The extra letter goes in front because one added at the end of the long password would be
    // cut off again. In front it counts: the first 127 bytes become an "x" and 126 times "k".
    for (const std::string& wrong : {std::string("wrong"), "x" + c.user}) {
      EXPECT_NE(Qpdf({"--check", pdf}, wrong).exitCode, 0);
      EXPECT_NE(Poppler("pdftotext", {pdf, "-"}, wrong).exitCode, 0);
      EXPECT_NE(Poppler("pdftoppm", {"-r", "10", "-png", pdf, Path("w")}, wrong).exitCode, 0);
    }
    if (c.user.size() > 127) {
      // Only the first 127 bytes count, as the method defines it.
      EXPECT_EQ(Qpdf({"--check", pdf}, c.user.substr(0, 127)).exitCode, 0);
      // Together with the check above, this pins the cut at exactly 127 bytes, as one byte less is
      // already a different password.
      EXPECT_NE(Qpdf({"--check", pdf}, c.user.substr(0, 126)).exitCode, 0);
    }

    // The user password opens it as the user, the owner's as the owner.
    const CommandResult check = Qpdf({"--check", pdf}, c.user);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos);
    const CommandResult asUser = Qpdf({"--show-encryption", pdf}, c.user);
    // The line break is part of the search, so a longer number that starts with 6 does not pass.
    EXPECT_NE(asUser.out.find("R = 6\n"), std::string::npos) << asUser.out;
    // When one password serves as both, qpdf reports it as the owner's.
    EXPECT_NE(asUser.out.find(owner == c.user ? "Supplied password is owner password"
                                              : "Supplied password is user password"),
              std::string::npos)
        << asUser.out;
    for (const char* method : {"stream", "string", "file"}) {
      EXPECT_NE(asUser.out.find(std::string(method) + " encryption method: AESv3"),
                std::string::npos)
          << asUser.out;
    }
    // Permissions are compared only where the two passwords differ, so that c.user opens the file
    // as the user and not as its owner.
    if (owner != c.user) {
      for (const std::string& permission : qpdfPermissions) {
        const bool allowed = std::count(c.allowed.begin(), c.allowed.end(), permission) > 0;
        // The search text runs through the colon, so "modify forms: allowed" is not found inside
        // "modify forms: not allowed".
        EXPECT_NE(asUser.out.find(permission + ": " + (allowed ? "allowed" : "not allowed")),
                  std::string::npos)
            << permission << "\n"
            << asUser.out;
      }
    }
    const CommandResult asOwner = Qpdf({"--show-encryption", pdf}, owner);
    EXPECT_NE(asOwner.out.find("Supplied password is owner password"), std::string::npos)
        << asOwner.out;
    EXPECT_EQ(Qpdf({"--check", pdf}, owner).exitCode, 0);

    // What was written reads back: bookmarks, information, stamps, pages.
    const CommandResult outline = Qpdf({"--json=2", "--json-key=outlines", pdf}, c.user);
    // The raw string needs the "re" delimiter because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. The three titles stand for the pages of
    // the TIFF: the first has the bare name, the next ones a count from 1.
    EXPECT_EQ(AllMatches(outline.out, R"re("title": "([^"]*)")re"),
              (std::vector<std::string>{"扫描.tif", "扫描.tif(1)", "扫描.tif(2)"}));
    // Only poppler checks follow, so the long password's run ends here; a qpdf check meant for
    // every run belongs above this line.
    if (!poppler) continue;
    const CommandResult info = Poppler("pdfinfo", {"-enc", "UTF-8", pdf}, c.user);
    EXPECT_NE(info.out.find("Title:           Bericht 中文\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Producer:        Qorva\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("algorithm:AES-256)"), std::string::npos) << info.out;
    // Reads page 2 alone, so "Seite 2" shows that the footer counts pages and does not repeat the
    // first number.
    const CommandResult text = Poppler("pdftotext", {"-f", "2", "-l", "2", pdf, "-"}, c.user);
    EXPECT_NE(text.out.find("Kopf 扫描.tif"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Seite 2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("水印"), std::string::npos) << text.out;
    const CommandResult ownerText = Poppler("pdftotext", {pdf, "-"}, owner, "-opw");
    EXPECT_EQ(ownerText.out, Poppler("pdftotext", {pdf, "-"}, c.user).out);
    const CommandResult pages =
        Poppler("pdftoppm", {"-r", "10", "-png", pdf, Path("page")}, c.user);
    EXPECT_EQ(pages.exitCode, 0) << pages.err;
    // The file for the third page exists only if pdftoppm got through the whole document.
    EXPECT_TRUE(fs::exists(Path("page-3.png")));
  }
}

// A password SASLprep refuses ends the run before anything is written.
TEST_F(Aes256Test, UnusablePasswordRefusesTheRun) {
  test::WriteFile(Path("bell"), "ring\x07");
  const CommandResult run =
      Cli({"-o", Path("out.pdf"), "--encryption", "aes-256", "--owner-password-file", Path("bell"),
           (test::SamplesDir() / "02-ramp.png").string()});
  // A password that cannot be used ends with 3, unlike the 2 that EncryptionOption expects for an
  // unknown method name.
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("owner password"), std::string::npos) << run.err;
  // The message says which password is at fault but must not repeat any of its text.
  EXPECT_EQ(run.err.find("ring"), std::string::npos) << "the password is shown";
  EXPECT_FALSE(fs::exists(Path("out.pdf")));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// --encryption implies --encrypt; rc4 keeps the RC4 files, --key-length
// is said to have no effect with aes-256, and other methods are refused.
TEST_F(Aes256Test, EncryptionOption) {
  const std::string image = (test::SamplesDir() / "02-ramp.png").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* revision;  // qpdf's "R = " line, empty when no file
    const char* warning;
  };
  // The rc4 rows tell the key lengths apart by revision: 3 by default and 2 with 40 bits. A bare
  // --encrypt gives the same revision as rc4.
  const Case cases[] = {
      {{"--encryption", "aes-256"}, 0, "R = 6", ""},
      {{"--encryption", "AES256", "--key-length", "40"},
       0,
       "R = 6",
       "--key-length has no effect with --encryption aes-256"},
      {{"--encryption", "rc4"}, 0, "R = 3", ""},
      {{"--encryption", "rc4", "--key-length", "40"}, 0, "R = 2", ""},
      {{"--encrypt"}, 0, "R = 3", ""},
      {{"--encryption", "aes-128"}, 2, "", "--encryption: 'aes-128' is not rc4 or aes-256"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string pdf = Path("opt" + std::to_string(n++) + ".pdf");
    std::vector<std::string> args = {"-o", pdf};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(image);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The user password comes from the environment, so each row lists only the options it is
    // about, and qpdf can open every result with "pw".
    const CommandResult run = Cli(args, {"TESSALY_USER_PASSWORD=pw"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    if (*c.revision) {
      EXPECT_NE(Qpdf({"--show-encryption", pdf}, "pw").out.find(std::string(c.revision) + "\n"),
                std::string::npos);
    } else {
      // The refused method must leave nothing at the output path.
      EXPECT_FALSE(fs::exists(pdf));
    }
  }
}

}  // namespace
}  // namespace tessaly
