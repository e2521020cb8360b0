// PDF files written by PdfOutput, checked with independent readers: qpdf
// (structure, outlines, information, encryption, raw stream bytes) and
// poppler (pdfinfo, pdfimages).
#include "engine/pdf/pdf_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "engine/run/page_geometry.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/engine/mount_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::AllMatches;

std::vector<std::string> PasswordArgs(const std::string& password) {
  if (password.empty()) return {};
  return {"--password=" + password};
}

// qpdf's output; fails the test when qpdf reports errors or warnings.
std::string Qpdf(std::vector<std::string> args, const std::string& password = {}) {
  std::vector<std::string> argv = {test::Tool("qpdf")};
  for (const std::string& a : PasswordArgs(password)) argv.push_back(a);
  argv.insert(argv.end(), args.begin(), args.end());
  const test::CommandResult r = test::RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << args.back() << "\n" << r.out << r.err;
  return r.out;
}

void ExpectCleanCheck(const fs::path& pdf, const std::string& password = {}) {
  const std::string out = Qpdf({"--check", pdf.string()}, password);
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

std::string Header(const fs::path& pdf) { return test::ReadFile(pdf).substr(0, 8); }

// The placement of each drawn image, page by page: w h x y of its "cm".
std::vector<std::vector<double>> DrawnImages(const fs::path& pdf, const fs::path& scratch,
                                             const std::string& password = {}) {
  const fs::path qdf = scratch / "view.qdf";
  Qpdf({"--qdf", "--object-streams=disable", "--decrypt", pdf.string(), qdf.string()}, password);
  const std::string text = test::ReadFile(qdf);
  const std::regex re(R"(([-0-9.]+) 0 0 ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) cm\s*/\w+ Do)");
  std::vector<std::vector<double>> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return out;
}

struct ImageRow {
  int page;
  int width;
  int height;
  std::string color;
  std::string enc;
  int object;
};

std::vector<ImageRow> ListImages(const fs::path& pdf, const std::string& userPassword = {}) {
  std::vector<std::string> argv = {test::Tool("pdfimages"), "-list"};
  if (!userPassword.empty()) argv.insert(argv.end(), {"-upw", userPassword});
  argv.push_back(pdf.string());
  const test::CommandResult r = test::RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<ImageRow> rows;
  std::istringstream in(r.out);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    ImageRow row{};
    std::string num, type, comp, bpc;
    f >> row.page >> num >> type >> row.width >> row.height >> row.color >> comp >> bpc >>
        row.enc >> type >> row.object;
    rows.push_back(row);
  }
  return rows;
}

class PdfOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grey_ = (dir_ / "grey.jpg").string();
    rgb_ = (dir_ / "rgb.jpg").string();
    cmyk_ = (dir_ / "cmyk.jpg").string();
    test::WriteTestJpeg(grey_, 40, 30, 1);
    test::WriteTestJpeg(rgb_, 800, 600, 3);
    test::WriteTestJpeg(cmyk_, 30, 50, 4);
  }

  // One page per JPEG, sized and placed as a run would.
  static void AddPages(PdfOutput& out, const ConversionSettings& s,
                       const std::optional<PageSize>& fixed, const std::vector<std::string>& jpegs,
                       const std::vector<std::string>& titles) {
    for (size_t i = 0; i < jpegs.size(); ++i) {
      const auto image = out.EmbedJpeg(jpegs[i]);
      const double w = PdfOutput::ImageWidth(*image);
      const double h = PdfOutput::ImageHeight(*image);
      const PageSize page = fixed ? *fixed : PageSizeFromImage(s, w, h);
      out.AddPage(*image, page, PlaceImage(s, fixed.has_value(), w, h, page.width, page.height));
      if (i < titles.size()) out.AddBookmark(titles[i]);
    }
  }

  // Writes a one-page document of `jpeg` to `pdf`; the error, if any.
  static std::optional<OutputError> WriteOnePage(const fs::path& pdf, const std::string& jpeg) {
    try {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
      AddPages(out, ConversionSettings{}, std::nullopt, {jpeg}, {"p"});
      out.SetInfo(ConversionSettings{});
      out.Commit();
    } catch (const OutputError& e) {
      return e;
    }
    return std::nullopt;
  }

  size_t FilesIn(const fs::path& folder) const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  test::ScratchDir dir_;
  std::string grey_, rgb_, cmyk_;
};

TEST_F(PdfOutputTest, SingleFileDocument) {
  const fs::path pdf = dir_ / "out.pdf";
  ConversionSettings s;
  s.marginTopMm = s.marginBottomMm = s.marginLeftMm = s.marginRightMm = 10;
  s.title = "中文标题";
  s.author = "Ünïcödé ©";
  s.creator = "Tessaly";
  const PageSize a4{595.0006299212598, 842.0003149606298};
  const std::vector<std::string> titles = {"rgb.jpg", "第二页.jpg", "cmyk.tif(1)"};
  {
    OutputOptions options;
    options.fixedCreationDate = "D:20090305090700Z";
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt, options);
    AddPages(out, s, a4, {rgb_, grey_, cmyk_}, titles);
    EXPECT_EQ(out.pageCount(), 3);
    out.SetInfo(s);
    out.Commit();
  }
  EXPECT_EQ(FilesIn(dir_.path()), 4u);  // three JPEGs and the PDF: no temporary left
  EXPECT_EQ(Header(pdf), "%PDF-1.3");
  ExpectCleanCheck(pdf);

  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"pdfversion\": \"1.3\""), std::string::npos);
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  // Information entries: all present, empty ones as empty strings, no ModDate,
  // and texts that poppler decodes (PDFDocEncoding or UTF-16).
  EXPECT_NE(json.find("\"/Title\": \"u:中文标题\""), std::string::npos);
  EXPECT_NE(json.find("\"/Creator\": \"u:Tessaly\""), std::string::npos);
  EXPECT_NE(json.find("\"/Author\": \""), std::string::npos);
  EXPECT_NE(json.find("\"/Subject\": \"u:\""), std::string::npos);
  EXPECT_NE(json.find("\"/Keywords\": \"u:\""), std::string::npos);
  EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
  EXPECT_NE(json.find("\"/CreationDate\": \"u:D:20090305090700Z\""), std::string::npos);
  EXPECT_EQ(json.find("/ModDate"), std::string::npos);
  EXPECT_EQ(json.find("PoDoFo"), std::string::npos);
  const std::string info =
      test::RunCommand({test::Tool("pdfinfo"), "-enc", "UTF-8", pdf.string()}).out;
  EXPECT_NE(info.find("Title:           中文标题\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Ünïcödé ©\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Qorva\n"), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:    Thu Mar  5 09:07:00 2009 UTC"), std::string::npos) << info;

  // Flat "Fit" bookmarks in page order.
  const std::string outlines = Qpdf({"--json=2", "--json-key=outlines", pdf.string()});
  EXPECT_EQ(AllMatches(outlines, R"re("title": "([^"]*)")re"), titles);
  EXPECT_EQ(AllMatches(outlines, R"re("destpageposfrom1": (\d+))re"),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(AllMatches(outlines, R"re("(/Fit)")re").size(), 3u);
  EXPECT_EQ(AllMatches(outlines, R"re("kids": (\[\]))re").size(), 3u);
  EXPECT_EQ(AllMatches(outlines, R"re("kids": \[\s*(\{))re").size(), 0u);

  // The JPEGs, unchanged, as DCTDecode images in the right colour spaces.
  const std::vector<ImageRow> images = ListImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  const std::vector<std::string> jpegs = {rgb_, grey_, cmyk_};
  const std::vector<std::string> colours = {"rgb", "gray", "cmyk"};
  const std::vector<std::pair<int, int>> sizes = {{800, 600}, {40, 30}, {30, 50}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
    EXPECT_EQ(images[i].enc, "jpeg");
    EXPECT_EQ(images[i].color, colours[i]);
    EXPECT_EQ(images[i].width, sizes[i].first);
    EXPECT_EQ(images[i].height, sizes[i].second);
    const std::string raw = Qpdf(
        {"--show-object=" + std::to_string(images[i].object), "--raw-stream-data", pdf.string()});
    EXPECT_TRUE(raw == test::ReadFile(jpegs[i])) << jpegs[i] << " was not embedded unchanged";
  }
  EXPECT_EQ(
      AllMatches(json, R"re("/Decode": \[\s*(1,\s*0,\s*1,\s*0,\s*1,\s*0,\s*1,\s*0)\s*\])re").size(),
      1u)
      << "the CMYK image needs an inverting Decode array";

  // Media boxes and the drawn placement (fit to A4 within 10 mm margins).
  const test::CommandResult boxes =
      test::RunCommand({test::Tool("pdfinfo"), "-box", "-f", "1", "-l", "3", pdf.string()});
  EXPECT_EQ(AllMatches(boxes.out, R"(MediaBox:\s+(\S+\s+\S+\s+\S+\s+\S+))"),
            std::vector<std::string>(3, "0.00     0.00   595.00   842.00"));
  const auto drawn = DrawnImages(pdf, dir_.path());
  ASSERT_EQ(drawn.size(), 3u);
  const Placement first = PlaceImage(s, true, 800, 600, a4.width, a4.height);
  EXPECT_NEAR(drawn[0][0], 800 * first.scale, 1e-6);
  EXPECT_NEAR(drawn[0][1], 600 * first.scale, 1e-6);
  EXPECT_NEAR(drawn[0][2], 28.346456692913385, 1e-6);
  EXPECT_NEAR(drawn[0][3], 219.1347637795275, 1e-6);
}

TEST_F(PdfOutputTest, PagesSizedFromTheirPictures) {
  const fs::path pdf = dir_ / "sized.pdf";
  ConversionSettings s;
  s.marginLeftMm = 10;
  s.dpi = 144;
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    AddPages(out, s, std::nullopt, {grey_, rgb_}, {"a", "b"});
    out.SetInfo(s);
    out.Commit();
  }
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  const double margin = MmToPageUnits(10, 144);
  // 40 x 30 picture + 10 mm at 144 dpi on the left: [0 0 96.69... 30]
  const std::vector<std::string> boxes =
      AllMatches(json, R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*([0-9.]+))re");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(std::stod(boxes[0]), 40 + margin, 1e-6);
  EXPECT_NEAR(std::stod(boxes[1]), 800 + margin, 1e-6);
  const auto drawn = DrawnImages(pdf, dir_.path());
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0][0], 40);
  EXPECT_EQ(drawn[0][1], 30);
  EXPECT_NEAR(drawn[0][2], margin, 1e-9);
  EXPECT_EQ(drawn[0][3], 0);
}

// Pages over 14 400 units a side: a /UserUnit keeps the media box within
// what readers take and the printed size as it was; what is drawn is scaled
// with it, and the version rises to 1.6 through the catalogue.
TEST_F(PdfOutputTest, LargePagesAreWrittenWithAUserUnit) {
  const std::string wide = (dir_ / "wide.jpg").string();
  test::WriteTestJpeg(wide, 20000, 300, 1);  // a scrolling screenshot
  struct Case {
    std::string name;
    std::optional<EncryptionOptions> encryption;
    std::string header;
  };
  const std::vector<Case> cases = {{"plain", std::nullopt, "%PDF-1.3"},
                                   {"rc4-128", EncryptionOptions{"u", "o", true, 4}, "%PDF-1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir_ / (c.name + ".pdf");
    const ConversionSettings s;
    // A footer at the right edge of the band, 5 units in from the page's.
    const std::vector<StampPlacement> footer = {{StampKind::Footer, "edge", 10, 5, Align::Right}};
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, c.encryption);
      for (const std::string& jpeg : {wide, rgb_}) {
        const auto image = out.EmbedJpeg(jpeg);
        const double w = PdfOutput::ImageWidth(*image), h = PdfOutput::ImageHeight(*image);
        const PageSize page = PageSizeFromImage(s, w, h);
        out.AddPage(*image, page, PlaceImage(s, false, w, h, page.width, page.height), footer);
        out.AddBookmark(jpeg);
      }
      out.SetInfo(s);
      out.Commit();
    }
    const std::string password = c.encryption ? "u" : "";
    ExpectCleanCheck(pdf, password);
    EXPECT_EQ(Header(pdf), c.header);
    // The stamps are drawn in page units, as on any page: the footer ends
    // 5 units from the right edge of the 20 000-unit page, which poppler
    // (leaving UserUnit aside) sees in media-box units.
    {
      std::vector<std::string> argv = {test::Tool("pdftotext"), "-bbox", "-f", "1", "-l", "1"};
      if (c.encryption) argv.insert(argv.end(), {"-upw", "u"});
      argv.insert(argv.end(), {pdf.string(), "-"});
      const test::CommandResult text = test::RunCommand(argv);
      const std::vector<std::string> ends =
          AllMatches(text.out, R"re(xMax="([0-9.]+)" yMax="[0-9.]+">edge<)re");
      ASSERT_EQ(ends.size(), 1u) << text.out << text.err;
      EXPECT_NEAR(std::stod(ends[0]), (20000 - 5) / 1.389, 1.0);
    }
    const std::string json = Qpdf({"--json=2", pdf.string()}, password);
    const std::vector<std::string> units = AllMatches(json, R"re("/UserUnit": ([0-9.]+))re");
    ASSERT_EQ(units.size(), 1u) << "only the wide page has one";
    EXPECT_EQ(std::stod(units[0]), 1.389);
    EXPECT_EQ(AllMatches(json, R"re("/Version": "/(1\.6)")re").size(), 1u);
    const std::vector<std::string> boxes =
        AllMatches(json, R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*[0-9.]+)re");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LE(std::stod(boxes[0]), 14400);
    EXPECT_NEAR(std::stod(boxes[0]) * 1.389, 20000, 1e-3);
    EXPECT_NEAR(std::stod(boxes[1]), 800, 1e-9);
    // poppler (which leaves UserUnit aside) renders it as a page of the media box.
    const fs::path png = dir_ / ("page-" + c.name);
    std::vector<std::string> argv = {
        test::Tool("pdftoppm"), "-r", "7.2", "-f", "1", "-l", "1", "-png", "-singlefile"};
    if (c.encryption) argv.insert(argv.end(), {"-upw", "u"});
    argv.insert(argv.end(), {pdf.string(), png.string()});
    const test::CommandResult r = test::RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The picture fills the page: scaled by 1 / UserUnit, then drawn at its size.
    const auto drawn = DrawnImages(pdf, dir_.path(), password);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], (std::vector<double>{20000, 300, 0, 0}));
    const std::string qdf = test::ReadFile(dir_ / "view.qdf");
    const std::vector<std::string> scale =
        AllMatches(qdf, R"re(([0-9.]+) 0\.0+ 0\.0+ \1 0\.0+ 0\.0+ cm)re");
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_NEAR(std::stod(scale[0]), 1 / 1.389, 1e-12);
  }
}

// A page no reader can show is refused before anything of it is written.
TEST_F(PdfOutputTest, PagesTooLargeForReadersAreRefused) {
  const fs::path pdf = dir_ / "huge.pdf";
  PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
  const auto image = out.EmbedJpeg(grey_);
  for (const PageSize& page : {PageSize{1080001, 30}, PageSize{40, 0}}) {
    EXPECT_THROW(out.AddPage(*image, page, Placement{}), std::invalid_argument);
  }
  EXPECT_EQ(out.pageCount(), 0);
  out.AddPage(*image, PageSize{1080000, 30}, Placement{});  // the document goes on
  out.SetInfo(ConversionSettings{});
  out.Commit();
  ExpectCleanCheck(pdf);
}

TEST_F(PdfOutputTest, EmptySingleFileDocument) {
  const fs::path pdf = dir_ / "empty.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  EXPECT_EQ(Header(pdf), "%PDF-1.3");
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  EXPECT_NE(json.find("\"/Outlines\""), std::string::npos);
  for (const char* key : {"/Creator", "/Author", "/Title", "/Subject", "/Keywords"}) {
    EXPECT_NE(json.find(std::string("\"") + key + "\": \"u:\""), std::string::npos) << key;
  }
  EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
  EXPECT_NE(json.find("\"/CreationDate\": \"u:D:"), std::string::npos);
}

TEST_F(PdfOutputTest, SeparateFileDocumentHasNoOutlineRoot) {
  const fs::path pdf = dir_ / "one.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SeparateFile, std::nullopt);
    AddPages(out, ConversionSettings{}, std::nullopt, {cmyk_}, {"ignored"});
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  ExpectCleanCheck(pdf);
  const std::string json = Qpdf({"--json=2", pdf.string()});
  EXPECT_NE(json.find("\"/PageMode\": \"/UseOutlines\""), std::string::npos);
  EXPECT_EQ(json.find("/Outlines"), std::string::npos);
  EXPECT_EQ(ListImages(pdf).size(), 1u);
}

TEST_F(PdfOutputTest, Encryption) {
  struct Case {
    bool key128;
    int print, modify, copy;
    std::string user, owner;
    std::string header;
    int revision, bits, p;
  };
  const std::vector<Case> cases = {
      {true, 0, 0, 0, "user", "owner", "%PDF-1.5", 3, 128, -3904},
      {true, 1, 0, 0, "user", "owner", "%PDF-1.5", 3, 128, -3900},
      {false, 1, 1, 1, "user", "owner", "%PDF-1.3", 2, 40, -3876},
      {false, 0, 0, 1, "", "owner", "%PDF-1.3", 2, 40, -3888},
      {true, 0, 1, 0, "", "", "%PDF-1.5", 3, 128, -3896},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path pdf = dir_ / ("enc" + std::to_string(n++) + ".pdf");
    SCOPED_TRACE(pdf.filename().string());
    ConversionSettings s;
    s.key128 = c.key128 ? 1 : 0;
    s.allowPrint = c.print;
    s.allowModify = c.modify;
    s.allowCopy = c.copy;
    s.userPassword = c.user;
    s.ownerPassword = c.owner;
    s.title = "机密";
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, EncryptionFromSettings(s));
      AddPages(out, s, std::nullopt, {rgb_, cmyk_}, {"一.jpg", "two.jpg"});
      out.SetInfo(s);
      out.Commit();
    }
    EXPECT_EQ(Header(pdf), c.header);
    const std::string password = c.owner.empty() ? c.user : c.owner;
    ExpectCleanCheck(pdf, password);

    const std::string enc = Qpdf({"--json=2", "--json-key=encrypt", pdf.string()}, password);
    EXPECT_NE(enc.find("\"R\": " + std::to_string(c.revision) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"P\": " + std::to_string(c.p) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"bits\": " + std::to_string(c.bits) + ","), std::string::npos) << enc;
    EXPECT_NE(enc.find("\"method\": \"RC4\""), std::string::npos) << enc;
    const std::string shown = Qpdf({"--show-encryption", pdf.string()}, password);
    EXPECT_NE(
        shown.find(std::string("print low resolution: ") + (c.print ? "allowed" : "not allowed")),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string("modify other: ") + (c.modify ? "allowed" : "not allowed")),
              std::string::npos)
        << shown;
    EXPECT_NE(
        shown.find(std::string("extract for any purpose: ") + (c.copy ? "allowed" : "not allowed")),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("modify annotations: not allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("modify forms: not allowed"), std::string::npos) << shown;

    // Strings and outlines decrypt to the texts written.
    const std::string json = Qpdf({"--json=2", pdf.string()}, password);
    EXPECT_NE(json.find("\"/Title\": \"u:机密\""), std::string::npos);
    EXPECT_NE(json.find("\"/Producer\": \"u:Qorva\""), std::string::npos);
    EXPECT_NE(json.find("\"title\": \"一.jpg\""), std::string::npos);

    // Poppler opens it with either password, and without one only when the
    // user password is empty.
    for (const auto& [flag, pw] :
         std::vector<std::pair<std::string, std::string>>{{"-upw", c.user}, {"-opw", c.owner}}) {
      if (pw.empty()) continue;
      const test::CommandResult r =
          test::RunCommand({test::Tool("pdfinfo"), flag, pw, pdf.string()});
      EXPECT_EQ(r.exitCode, 0) << flag << " " << r.err;
      EXPECT_NE(r.out.find("Encrypted:       yes"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Pages:           2"), std::string::npos) << r.out;
    }
    const test::CommandResult bare = test::RunCommand({test::Tool("pdfinfo"), pdf.string()});
    EXPECT_EQ(bare.exitCode == 0, c.user.empty()) << bare.err;
    if (!c.user.empty()) {
      const test::CommandResult wrong =
          test::RunCommand({test::Tool("pdfinfo"), "-upw", "x", pdf.string()});
      EXPECT_NE(wrong.exitCode, 0);
    }
    const std::vector<ImageRow> images = ListImages(pdf, c.user);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].color, "rgb");
    EXPECT_EQ(images[1].color, "cmyk");
    EXPECT_EQ(images[0].enc, "jpeg");
    const std::string raw = Qpdf(
        {"--show-object=" + std::to_string(images[0].object), "--raw-stream-data", pdf.string()},
        password);
    EXPECT_TRUE(raw == test::ReadFile(rgb_)) << "the decrypted image differs from the JPEG";
  }
}

// Replacing a file keeps its permission bits, already while the new content
// is written; a new file gets what the umask leaves of 0666.
TEST_F(PdfOutputTest, ReplacingAFileKeepsItsPermissions) {
  struct Case {
    int existing;  // -1: no file yet
    mode_t mask;
    int expected;
  };
  const std::vector<Case> cases = {
      {0600, 022, 0600}, {0640, 077, 0640}, {0604, 022, 0604},
      {0755, 022, 0755}, {-1, 022, 0644},   {-1, 027, 0640},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / ("perm" + std::to_string(n++));
    fs::create_directory(folder);
    const fs::path pdf = folder / "out.pdf";
    SCOPED_TRACE(std::to_string(c.existing) + " umask " + std::to_string(c.mask));
    if (c.existing >= 0) {
      test::WriteFile(pdf, "old");
      ASSERT_EQ(chmod(pdf.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    const mode_t previousMask = umask(c.mask);
    {
      PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
      AddPages(out, {}, std::nullopt, {grey_}, {"grey.jpg"});
      for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path() == pdf) continue;
        struct stat part {};
        ASSERT_EQ(stat(e.path().c_str(), &part), 0);
        EXPECT_EQ(part.st_mode & 0777, static_cast<mode_t>(c.expected))
            << "while written: " << e.path();
      }
      out.Commit();
    }
    umask(previousMask);
    struct stat st {};
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.expected));
    ExpectCleanCheck(pdf);
  }
}

// Whatever the owner field holds, opening the file takes the user password:
// an empty owner password stands for the user password. Only an empty user
// password lets a reader in without one.
TEST_F(PdfOutputTest, AnEmptyPasswordOpensTheFileOnlyWhenTheUserPasswordIsEmpty) {
  struct Case {
    std::string user, owner;
  };
  const std::vector<Case> cases = {{"", ""}, {"user", ""}, {"", "owner"}, {"user", "owner"}};
  int n = 0;
  for (const bool key128 : {false, true}) {
    for (const Case& c : cases) {
      const fs::path pdf = dir_ / ("pw" + std::to_string(n++) + ".pdf");
      SCOPED_TRACE((key128 ? "128 bits, user \"" : "40 bits, user \"") + c.user + "\", owner \"" +
                   c.owner + "\"");
      {
        PdfOutput out(pdf.string(), DocumentKind::SingleFile,
                      EncryptionOptions{c.user, c.owner, key128, 4});
        AddPages(out, {}, std::nullopt, {grey_}, {"grey.jpg"});
        out.Commit();
      }
      // qpdf: exit 0 when a password is needed, 3 when the empty one opens it.
      const test::CommandResult needs =
          test::RunCommand({test::Tool("qpdf"), "--requires-password", pdf.string()});
      EXPECT_EQ(needs.exitCode, c.user.empty() ? 3 : 0) << needs.out << needs.err;
      const test::CommandResult bare =
          test::RunCommand({test::Tool("qpdf"), "--check", pdf.string()});
      EXPECT_EQ(bare.exitCode == 0, c.user.empty()) << bare.out << bare.err;
      const test::CommandResult shownBare =
          test::RunCommand({test::Tool("qpdf"), "--show-encryption", pdf.string()});
      if (!c.user.empty()) {
        EXPECT_EQ(shownBare.out.find("User password = " + c.user), std::string::npos)
            << "the empty password reveals the user password";
      }
      const test::CommandResult info = test::RunCommand({test::Tool("pdfinfo"), pdf.string()});
      EXPECT_EQ(info.exitCode == 0, c.user.empty()) << info.out << info.err;
      const test::CommandResult pages = test::RunCommand(
          {test::Tool("pdftoppm"), "-r", "10", "-png", pdf.string(), (dir_ / "pw-page").string()});
      EXPECT_EQ(pages.exitCode == 0, c.user.empty()) << pages.err;

      // The user password opens it; the owner password (the user password
      // when none was given) opens it as the owner.
      ExpectCleanCheck(pdf, c.user);
      const std::string owner = c.owner.empty() ? c.user : c.owner;
      if (!owner.empty()) {
        const std::string shown = Qpdf({"--show-encryption", pdf.string()}, owner);
        EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
        EXPECT_NE(shown.find("User password = " + c.user + "\n"), std::string::npos) << shown;
      }
      const test::CommandResult wrong =
          test::RunCommand({test::Tool("pdfinfo"), "-upw", "wrong", pdf.string()});
      EXPECT_NE(wrong.exitCode, 0) << wrong.err;
    }
  }
}

// Image data is encrypted with OpenSSL under the document's key, checked on
// each image against the library's own first bytes. With a wrong key, or
// none, the library encrypts everything: same file content. (Bookmark
// titles are always encrypted by the library, as each item is written.)
TEST_F(PdfOutputTest, ImageEncryptionFallsBackToTheLibrary) {
  const std::vector<std::optional<std::string>> keys = {std::nullopt, std::string(),
                                                        std::string(16, 'x'), std::string(5, 'y')};
  int n = 0;
  for (const auto& key : keys) {
    for (const bool key128 : {true, false}) {
      const fs::path pdf = dir_ / ("key" + std::to_string(n++) + ".pdf");
      SCOPED_TRACE(pdf.filename().string());
      OutputOptions options;
      options.documentKeyForTesting = key;
      {
        PdfOutput out(pdf.string(), DocumentKind::SingleFile,
                      EncryptionOptions{"", "owner", key128, 0}, options);
        AddPages(out, ConversionSettings{}, std::nullopt, {rgb_, grey_}, {"a", "b"});
        out.SetInfo(ConversionSettings{});
        out.Commit();
      }
      ExpectCleanCheck(pdf);
      const std::vector<ImageRow> images = ListImages(pdf);
      ASSERT_EQ(images.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        const std::string raw = Qpdf({"--show-object=" + std::to_string(images[i].object),
                                      "--raw-stream-data", pdf.string()});
        EXPECT_TRUE(raw == test::ReadFile(i == 0 ? rgb_ : grey_)) << "image " << i;
      }
      // Bookmark titles are encrypted by whoever writes them, with the
      // writer's key either way.
      const std::string outlines = Qpdf({"--json=2", "--json-key=outlines", pdf.string()});
      EXPECT_EQ(AllMatches(outlines, R"re("title": "([^"]*)")re"),
                (std::vector<std::string>{"a", "b"}));
    }
  }
}

TEST_F(PdfOutputTest, BadJpegIsRefusedAndTheDocumentGoesOn) {
  const fs::path pdf = dir_ / "bad.pdf";
  const fs::path notJpeg = dir_ / "ramp.jpg";
  const fs::path truncated = dir_ / "cut.jpg";
  const fs::path jpegName = dir_ / "copy.jpeg";
  fs::copy_file(test::SamplesDir() / "02-ramp.png", notJpeg);
  test::WriteFile(truncated, test::ReadFile(rgb_).substr(0, 20));
  fs::copy_file(rgb_, jpegName);
  PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
  for (const fs::path& bad : {dir_ / "missing.jpg", notJpeg, truncated, dir_.path()}) {
    try {
      out.EmbedJpeg(bad.string());
      ADD_FAILURE() << bad << " was embedded";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.path(), bad.string());
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  AddPages(out, ConversionSettings{}, std::nullopt, {jpegName.string()}, {"copy.jpeg"});
  out.SetInfo(ConversionSettings{});
  out.Commit();
  ExpectCleanCheck(pdf);
  EXPECT_EQ(ListImages(pdf).size(), 1u);
}

TEST_F(PdfOutputTest, ReplacesARegularFileAndNothingElse) {
  const fs::path pdf = dir_ / "out.pdf";
  test::WriteFile(pdf, "old contents");
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, std::nullopt);
    out.SetInfo(ConversionSettings{});
    out.Commit();
  }
  EXPECT_EQ(Header(pdf), "%PDF-1.3");

  // A folder or a pipe under the output's name is refused, when opening or,
  // if it appears later, when committing; it is never removed.
  const fs::path folder = dir_ / "folder.pdf";
  fs::create_directory(folder);
  EXPECT_THROW(PdfOutput(folder.string(), DocumentKind::SingleFile, std::nullopt), OutputError);
  EXPECT_TRUE(fs::is_directory(folder));

  const fs::path fifo = dir_ / "fifo.pdf";
  {
    PdfOutput out(fifo.string(), DocumentKind::SingleFile, std::nullopt);
    AddPages(out, ConversionSettings{}, std::nullopt, {grey_}, {"g"});
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_THROW(out.Commit(), OutputError);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path missing = dir_ / "no" / "such" / "out.pdf";
  EXPECT_THROW(PdfOutput(missing.string(), DocumentKind::SingleFile, std::nullopt), OutputError);
  // out.pdf, folder.pdf, fifo.pdf and the three JPEGs: no temporary files.
  EXPECT_EQ(FilesIn(dir_.path()), 6u);
}

// With keepExisting nothing is ever replaced: whatever took the name while
// the document was written (a file, a pipe, a link) stays, and the document
// takes the first free numbered name.
TEST_F(PdfOutputTest, KeepExistingTakesTheNextFreeName) {
  struct Case {
    std::string label;
    std::vector<std::string> taken;  // made after opening, before Commit
    std::string want;
  };
  const std::vector<Case> cases = {
      {"free", {}, "a.pdf"},
      {"a file appeared", {"a.pdf"}, "a (2).pdf"},
      {"numbered names taken too", {"a.pdf", "a (2).pdf", "a (3).pdf"}, "a (4).pdf"},
      {"a pipe appeared", {"fifo:a.pdf"}, "a (2).pdf"},
      {"a link appeared", {"link:a.pdf"}, "a (2).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = dir_ / ("k" + std::to_string(&c - cases.data()));
    fs::create_directory(folder);
    OutputOptions options;
    options.keepExisting = true;
    PdfOutput out((folder / "a.pdf").string(), DocumentKind::SingleFile, std::nullopt, options);
    AddPages(out, ConversionSettings{}, std::nullopt, {grey_}, {"g"});
    std::vector<std::pair<fs::path, std::string>> before;
    for (const std::string& t : c.taken) {
      if (t.rfind("fifo:", 0) == 0) {
        ASSERT_EQ(mkfifo((folder / t.substr(5)).c_str(), 0644), 0);
      } else if (t.rfind("link:", 0) == 0) {
        fs::create_symlink(dir_ / "elsewhere", folder / t.substr(5));
      } else {
        test::WriteFile(folder / t, "the user's " + t);
        before.emplace_back(folder / t, "the user's " + t);
      }
    }
    out.Commit();
    EXPECT_EQ(out.finalPath(), (folder / c.want).string());
    ExpectCleanCheck(folder / c.want);
    for (const auto& [path, content] : before) EXPECT_EQ(test::ReadFile(path), content);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
    EXPECT_EQ(FilesIn(folder), c.taken.size() + 1);  // no temporary file left
  }
}

// Each way of moving a file into place without replacing: a free name is
// taken, a taken one is refused with EEXIST and both files stay as they were.
TEST(MoveWithoutReplacingTest, EveryWayRefusesATakenName) {
  test::ScratchDir dir;
  for (NoReplaceWay way : {NoReplaceWay::Rename, NoReplaceWay::Link, NoReplaceWay::Claim}) {
    SCOPED_TRACE(static_cast<int>(way));
    const fs::path from = dir / "from", to = dir / "to";
    fs::remove(to);
    test::WriteFile(from, "new");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), 0);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(test::ReadFile(to), "new");

    test::WriteFile(from, "newer");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), EEXIST);
    EXPECT_EQ(test::ReadFile(from), "newer");
    EXPECT_EQ(test::ReadFile(to), "new");
    fs::remove(from);

    // A dangling link counts as taken: nothing is made where it points.
    fs::remove(to);
    fs::create_symlink(dir / "target", to);
    test::WriteFile(from, "new");
    EXPECT_EQ(MoveWithoutReplacing(from.string(), to.string(), way), EEXIST);
    EXPECT_FALSE(fs::exists(dir / "target"));
    fs::remove(from);
    fs::remove(to);
  }
}

TEST_F(PdfOutputTest, ReadOnlyFolderIsReported) {
  const fs::path folder = dir_ / "ro";
  fs::create_directory(folder);
  test::PrivateMount mount;
  if (!mount.ReadOnly(folder.string())) GTEST_SKIP() << mount.why();
  try {
    PdfOutput out((folder / "out.pdf").string(), DocumentKind::SingleFile, std::nullopt);
    ADD_FAILURE() << "opened an output in a read-only folder";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("Read-only file system"), std::string::npos) << e.what();
  }
  EXPECT_EQ(FilesIn(folder), 0u);
}

TEST_F(PdfOutputTest, AbandonedOutputLeavesNothing) {
  const fs::path pdf = dir_ / "never.pdf";
  {
    PdfOutput out(pdf.string(), DocumentKind::SingleFile, EncryptionFromSettings({}));
    AddPages(out, ConversionSettings{}, std::nullopt, {rgb_}, {"a"});
  }
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(FilesIn(dir_.path()), 3u);
}

// A full disk: the failure is reported, the temporary file is removed, and
// whatever was under the output's name before is left as it was.
TEST_F(PdfOutputTest, FullFileSystem) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  test::PrivateMount mount;
  if (!mount.Tmpfs(small.string(), "64k")) GTEST_SKIP() << mount.why();

  const fs::path noise = dir_ / "noise.jpg";
  test::WriteTestJpeg(noise.string(), 300, 300, 3, /*noise=*/true);
  ASSERT_GT(fs::file_size(noise), 70000u);

  // Fails while writing the pages.
  const fs::path pdf = small / "out.pdf";
  std::optional<OutputError> error = WriteOnePage(pdf, noise.string());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), pdf.string());
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
  EXPECT_EQ(FilesIn(small), 0u);

  // Fails only when the buffered tail is written at the end; the previous
  // output survives untouched.
  test::WriteFile(pdf, "previous output");
  const fs::path filler = small / "filler";
  {
    std::string block(1024, 'f');
    FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  EXPECT_TRUE(WriteOnePage(pdf, grey_).has_value());
  EXPECT_EQ(test::ReadFile(pdf), "previous output");
  EXPECT_EQ(FilesIn(small), 2u);  // out.pdf and the filler
}

// The image and the output on one full file system: running out of room
// while a picture's bytes are copied is reported as for any other write.
TEST_F(PdfOutputTest, FullFileSystemWhileCopyingAPicture) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  test::PrivateMount mount;
  if (!mount.Tmpfs(small.string(), "256k")) GTEST_SKIP() << mount.why();
  const fs::path noise = small / "noise.jpg";
  test::WriteTestJpeg(noise.string(), 420, 420, 3, /*noise=*/true);
  ASSERT_GT(fs::file_size(noise), 140000u);
  ASSERT_LT(fs::file_size(noise), 250000u);

  const std::optional<OutputError> error = WriteOnePage(small / "out.pdf", noise.string());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
  EXPECT_EQ(FilesIn(small), 1u);  // the picture only
}

}  // namespace
}  // namespace tessaly
