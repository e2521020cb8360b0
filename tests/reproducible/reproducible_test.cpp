// SOURCE_DATE_EPOCH: the same run gives the same bytes (plain and RC4, one
// file or one per frame), document IDs follow the content, AES-256 files
// never repeat, and without the variable every file has an ID of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

const std::string kEpoch = "SOURCE_DATE_EPOCH=1236243600";  // 2009-03-05 09:00:00 UTC

class ReproducibleTest : public ::testing::Test {
 protected:
  ScratchDir dir;

  void SetUp() override {
    fs::create_directories(dir / "in");
    for (const char* s : {"01-photo.jpg", "03-pages.tif", "02-ramp.png"}) {
      fs::copy_file(SamplesDir() / s, dir / "in" / s);
    }
    WriteFile(dir / "pw", "secret");
  }

  std::vector<std::string> Images() const {
    return {(dir / "in/01-photo.jpg").string(), (dir / "in/03-pages.tif").string(),
            (dir / "in/02-ramp.png").string()};
  }

  // Runs tessaly-cli with its own temporary folder; `out` is the PDF, or
  // the folder with --separate.
  CommandResult Cli(const std::string& out, std::vector<std::string> args,
                    std::vector<std::string> images, std::vector<std::string> env,
                    const std::string& tmpName = "tmp") {
    fs::create_directories(dir / tmpName);
    std::vector<std::string> argv = {(BinDir() / "tessaly-cli").string(),
                                     "-q",
                                     "-o",
                                     out,
                                     "--title",
                                     "Scans",
                                     "--footer",
                                     "~year-month-date hour:minute~ ~page NO~ ~filename~"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), images.begin(), images.end());
    env.push_back("TMPDIR=" + (dir / tmpName).string());
    CommandResult r = RunCommand(argv, {}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }

  // Every file of an output (the PDF, or the files of a --separate folder)
  // by name, with its bytes.
  static std::map<std::string, std::string> Files(const fs::path& out) {
    std::map<std::string, std::string> files;
    if (fs::is_directory(out)) {
      for (const auto& e : fs::directory_iterator(out)) {
        files[e.path().filename().string()] = ReadFile(e.path());
      }
    } else {
      files[""] = ReadFile(out);
    }
    return files;
  }

  static std::string DocumentId(const std::string& bytes) {
    std::smatch m;
    static const std::regex id(R"(/ID\[<([0-9A-F]{32})><([0-9A-F]{32})>\])");
    if (!std::regex_search(bytes, m, id) || m[1] != m[2]) return {};
    return m[1];
  }
};

TEST_F(ReproducibleTest, TheSameRunGivesTheSameBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string pw = (dir / "pw").string();
  const Case cases[] = {
      {"plain", {}},
      {"RC4-40", {"--encrypt", "--key-length", "40", "--user-password-file", pw}},
      {"RC4-128", {"--encrypt", "--user-password-file", pw}},
      {"RC4-128, separate", {"--separate", "--encrypt", "--user-password-file", pw}},
      {"plain, separate", {"--separate"}},
  };
  // Pictures large enough to be encoded on several threads: a photo whose
  // encoding is handed to a thread of its own when other workers are spare, and
  // a BMP whose JPEG is written in stripes.
  const std::string in = (dir / "in").string();
  const std::string make = "cd '" + in +
                           "' && convert -size 2101x2003 -seed 9 plasma:fractal big.ppm && "
                           "cjpeg -quality 90 -sample 1x1 big.ppm > 04-big.jpg && "
                           "convert big.ppm 05-big.bmp && rm big.ppm";
  ASSERT_EQ(RunCommand({"/bin/sh", "-c", make}).exitCode, 0);
  std::vector<std::string> images = Images();
  images.push_back(in + "/04-big.jpg");
  images.push_back(in + "/05-big.bmp");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool separate = c.args.size() > 0 && c.args[0] == "--separate";
    // The second run writes elsewhere, with other temporary folders and
    // another number of workers: none of that may show in the file.
    const std::string tag = std::to_string(n++);
    const fs::path first = dir / ("a" + tag) / (separate ? "" : "out.pdf");
    const fs::path second = dir / ("b" + tag) / "deeper" / (separate ? "" : "out.pdf");
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    std::vector<std::string> one = c.args, two = c.args;
    one.insert(one.end(), {"-j", "1"});
    two.insert(two.end(), {"-j", "3"});
    Cli(first.string(), one, images, {kEpoch}, "tmp1");
    Cli(second.string(), two, images, {kEpoch}, "tmp2");
    const auto a = Files(first), b = Files(second);
    ASSERT_EQ(a.size(), separate ? 7u : 1u);
    ASSERT_EQ(a.size(), b.size());
    std::set<std::string> ids;
    for (const auto& [name, bytes] : a) {
      ASSERT_EQ(b.count(name), 1u) << name;
      EXPECT_TRUE(bytes == b.at(name)) << name << " differs";
      ids.insert(DocumentId(bytes));
    }
    EXPECT_EQ(ids.size(), a.size()) << "every output has its own ID";
    EXPECT_EQ(ids.count(""), 0u);
  }
}

// The stamps and the creation date show SOURCE_DATE_EPOCH's moment.
TEST_F(ReproducibleTest, StampsAndCreationDateReadTheGivenMoment) {
  const std::string pdf = (dir / "out.pdf").string();
  Cli(pdf, {}, {Images()[2]}, {kEpoch, "TZ=Asia/Shanghai"});
  const CommandResult text = RunCommand({"/usr/bin/pdftotext", pdf, "-"});
  EXPECT_NE(text.out.find("2009-03-05 9:00 1 02-ramp.png"), std::string::npos) << text.out;
  const CommandResult info = RunCommand({"/usr/bin/pdfinfo", pdf});
  EXPECT_NE(info.out.find("CreationDate:    Thu Mar  5 09:00:00 2009 UTC"), std::string::npos)
      << info.out;
}

// The ID derives from the images and the settings; not from where the
// images are, and not from the passwords.
TEST_F(ReproducibleTest, DocumentIdFollowsTheContent) {
  const std::string png = (dir / "in/02-ramp.png").string();
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(png, dir / "elsewhere/02-ramp.png");
  fs::copy_file(png, dir / "in/renamed.png");
  // The same picture with bytes after its end, which decoders ignore.
  fs::create_directories(dir / "extra");
  WriteFile(dir / "extra/02-ramp.png", ReadFile(png) + "trailing bytes");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string image;
    bool sameId;
  };
  const std::string pw = (dir / "pw").string();
  WriteFile(dir / "pw2", "other");
  const Case cases[] = {
      {"images found elsewhere", {}, (dir / "elsewhere/02-ramp.png").string(), true},
      {"another subject", {"--subject", "Other"}, png, false},
      {"another page size", {"--page-size", "A4"}, png, false},
      {"another file name", {}, (dir / "in/renamed.png").string(), false},
      {"other bytes, same picture", {}, (dir / "extra/02-ramp.png").string(), false},
      {"lossless", {"--lossless"}, png, false},
      {"the image's resolution", {"--dpi", "image"}, png, false},
  };
  const std::string base = (dir / "base.pdf").string();
  Cli(base, {}, {png}, {kEpoch});
  const std::string baseId = DocumentId(ReadFile(base));
  ASSERT_FALSE(baseId.empty());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf =
        (dir / std::string("v").append(std::to_string(n++)).append(".pdf")).string();
    Cli(pdf, c.args, {c.image}, {kEpoch});
    EXPECT_EQ(DocumentId(ReadFile(pdf)) == baseId, c.sameId);
  }
  // RC4: the same ID whatever the password; the key differs with it.
  Cli((dir / "p1.pdf").string(), {"--encrypt", "--user-password-file", pw}, {png}, {kEpoch});
  Cli((dir / "p2.pdf").string(), {"--encrypt", "--user-password-file", (dir / "pw2").string()},
      {png}, {kEpoch});
  const std::string p1 = ReadFile(dir / "p1.pdf"), p2 = ReadFile(dir / "p2.pdf");
  EXPECT_EQ(DocumentId(p1), DocumentId(p2));
  EXPECT_FALSE(p1 == p2);
}

// AES-256 keys and IVs are random whatever the environment says, and the
// help says so.
TEST_F(ReproducibleTest, AesFilesNeverRepeat) {
  const std::string pw = (dir / "pw").string();
  for (const char* name : {"x.pdf", "y.pdf"}) {
    Cli((dir / name).string(), {"--encryption", "aes-256", "--user-password-file", pw},
        {Images()[2]}, {kEpoch});
  }
  EXPECT_FALSE(ReadFile(dir / "x.pdf") == ReadFile(dir / "y.pdf"));
  const CommandResult help = RunCommand({(BinDir() / "tessaly-cli").string(), "--help"});
  EXPECT_NE(help.out.find("AES-256 files take fresh random keys every time and are never "
                          "byte-identical"),
            std::string::npos)
      << help.out;
}

// Without SOURCE_DATE_EPOCH every file gets an ID of its own, even files
// written in the same second with the same content.
TEST_F(ReproducibleTest, WithoutTheVariableEveryIdIsNew) {
  std::set<std::string> ids;
  for (const char* folder : {"s1", "s2"}) {
    Cli((dir / folder).string(), {"--separate"}, {Images()[1], Images()[2]}, {});
    for (const auto& [name, bytes] : Files(dir / folder)) ids.insert(DocumentId(bytes));
  }
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_EQ(ids.count(""), 0u);
}

}  // namespace
}  // namespace tessaly::test
