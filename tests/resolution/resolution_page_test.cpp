// `tessaly-cli --dpi image`: pages sized from an image follow the resolution
// its file states (72 pixels per inch when it states none), and so does an
// image placed at its natural size or times the scale factor on a fixed
// page. Checked end to end on files ImageMagick writes, with poppler reading
// the page sizes (pdfinfo) and showing where the picture lands (pdftoppm).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "engine/run/page_geometry.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using tessaly::test::BinDir;
using tessaly::test::RunCommand;
using tessaly::test::ScratchDir;

namespace {

// ---- pure parts ------------------------------------------------------------

TEST(PixelSizeAt, PageUnitsPerPixel) {
  struct Row {
    double dpi, xPpi, yPpi;
    double width, height;
  } rows[] = {
      {72, 300, 300, 0.24, 0.24},            // a 300-dpi scan in points
      {72, 204, 98, 72.0 / 204, 72.0 / 98},  // fax resolution: each axis its own
      {72, 72, 72, 1, 1},
      {72, 0, 0, 1, 1},                     // none stated: 72
      {72, 300, 0, 1, 1},                   // half a pair is none
      {300, 0, 0, 300.0 / 72, 300.0 / 72},  // none stated, in units of 1/300 inch
      {300, 300, 300, 1, 1},
      {144, 600, 300, 0.24, 0.48},
  };
  for (const Row& r : rows) {
    const tessaly::PixelSize p = tessaly::PixelSizeAt(r.dpi, r.xPpi, r.yPpi);
    EXPECT_DOUBLE_EQ(p.width, r.width) << r.dpi << " " << r.xPpi << " " << r.yPpi;
    EXPECT_DOUBLE_EQ(p.height, r.height) << r.dpi << " " << r.xPpi << " " << r.yPpi;
  }
}

tessaly::cli::CliConfig Parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"tessaly-cli", "-o", "out.pdf"};
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back("a.png");
  return tessaly::cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(DpiFlag, ImageIsARunOptionBesideTheNumber) {
  struct Row {
    std::vector<std::string> args;
    bool fromImage;
    double dpi;
  } rows[] = {
      {{}, false, 72},
      {{"--dpi", "image"}, true, 72},
      {{"--dpi", "IMAGE"}, true, 72},
      {{"--dpi=image"}, true, 72},
      {{"--dpi", "300"}, false, 300},
  };
  for (const Row& r : rows) {
    const tessaly::cli::CliConfig c = Parse(r.args);
    EXPECT_EQ(c.settings.dpiFromImage != 0, r.fromImage) << testing::PrintToString(r.args);
    EXPECT_EQ(c.settings.dpi, r.dpi) << testing::PrintToString(r.args);
  }
  for (const char* bad : {"images", "img", ""}) {
    EXPECT_THROW(Parse({"--dpi", bad}), tessaly::cli::UsageError) << bad;
  }
}

// ---- end to end --------------------------------------------------------------

// ImageMagick writes a black width x height picture, with a white block in
// its top right tenth (both ways) so that a stretched or cut drawing shows.
void Magick(const fs::path& out, int width, int height, const std::string& units,
            const std::string& density) {
  std::vector<std::string> argv = {"/usr/bin/convert",
                                   "-size",
                                   std::to_string(width) + "x" + std::to_string(height),
                                   "xc:black",
                                   "-fill",
                                   "white",
                                   "-draw",
                                   "rectangle " + std::to_string(width - width / 10) + ",0 " +
                                       std::to_string(width - 1) + "," +
                                       std::to_string(height / 10 - 1)};
  argv.insert(argv.end(), {"-alpha", "off"});
  if (!units.empty()) {
    argv.insert(argv.end(), {"-units", units, "-density", density});
  } else {
    argv.push_back("-strip");  // no resolution at all
  }
  argv.push_back(out.string());
  const auto r = RunCommand(argv);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Every page's size in points, as pdfinfo reports it.
std::vector<std::pair<double, double>> PageSizes(const fs::path& pdf) {
  const auto r = RunCommand({"/usr/bin/pdfinfo", "-f", "1", "-l", "100", pdf.string()});
  std::vector<std::pair<double, double>> sizes;
  const std::regex line(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts)");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
       it != std::sregex_iterator(); ++it) {
    sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return sizes;
}

// Page 1 rendered at 72 dpi (one pixel a point) in grey.
struct Render {
  int width = 0, height = 0;
  std::string pixels;
  bool dark(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]) < 128;
  }
};

Render RenderFirstPage(const fs::path& pdf, const fs::path& folder) {
  const auto r = RunCommand({"/usr/bin/pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1",
                             "-singlefile", pdf.string(), (folder / "page").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string pgm = tessaly::test::ReadFile(folder / "page.pgm");
  std::istringstream in(pgm);
  std::string magic;
  int maxValue = 0;
  Render out;
  in >> magic >> out.width >> out.height >> maxValue;
  in.get();
  EXPECT_EQ(magic, "P5");
  out.pixels = pgm.substr(static_cast<size_t>(in.tellg()));
  EXPECT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  return out;
}

// The dark part's box in the rendered page, top-left origin.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

Box DarkBox(const Render& page) {
  Box b;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (!page.dark(x, y)) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  }
  return b;
}

struct Converted {
  int exitCode = -1;
  std::string err;
};

Converted Convert(const fs::path& pdf, std::vector<std::string> flags,
                  const std::vector<fs::path>& images) {
  std::vector<std::string> argv = {(BinDir() / "tessaly-cli").string(), "-q", "-y", "-o",
                                   pdf.string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  for (const auto& i : images) argv.push_back(i.string());
  const auto r = RunCommand(argv);
  return {r.exitCode, r.err};
}

struct File {
  const char* name;
  int width, height;
  const char* units;  // "" for a file without a resolution
  const char* density;
};

// A 600 x 300 picture in each format, with and without a resolution.
const File kFiles[] = {
    {"png300.png", 600, 300, "PixelsPerInch", "300"},
    {"png-none.png", 600, 300, "", ""},
    {"jpeg150.jpg", 600, 300, "PixelsPerInch", "150"},
    {"jpeg-percm.jpg", 600, 300, "PixelsPerCentimeter", "50"},
    {"jpeg-none.jpg", 600, 300, "", ""},
    {"tiff300x150.tif", 600, 300, "PixelsPerInch", "300x150"},
    {"tiff-fax.tif", 600, 300, "PixelsPerInch", "204x98"},
    {"bmp200.bmp", 600, 300, "PixelsPerInch", "200"},
    {"pcx100.pcx", 600, 300, "PixelsPerInch", "100"},
    {"gif.gif", 600, 300, "PixelsPerInch", "300"},  // GIF states none
};

class DpiImagePages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (const File& f : kFiles) Magick(*dir_ / f.name, f.width, f.height, f.units, f.density);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path In(const char* name) { return *dir_ / name; }
  static ScratchDir* dir_;
};
ScratchDir* DpiImagePages::dir_ = nullptr;

TEST_F(DpiImagePages, PageSizedFromEachImageIsItsPrintedSize) {
  struct Row {
    const char* file;
    double width, height;  // points
  } rows[] = {
      {"png300.png", 144, 72},
      {"png-none.png", 600, 300},
      {"jpeg150.jpg", 288, 144},
      {"jpeg-percm.jpg", 600 * 72 / 127.0, 300 * 72 / 127.0},
      {"jpeg-none.jpg", 600, 300},
      {"tiff300x150.tif", 144, 144},
      {"tiff-fax.tif", 600 * 72 / 204.0, 300 * 72 / 98.0},
      {"bmp200.bmp", 216, 108},
      {"pcx100.pcx", 432, 216},
      {"gif.gif", 600, 300},
  };
  ScratchDir out;
  std::vector<fs::path> images;
  for (const Row& r : rows) images.push_back(In(r.file));
  // Lossless runs take JPEGs and PNG data as they are, without decoding:
  // the resolution must come along all the same.
  for (const bool lossless : {false, true}) {
    SCOPED_TRACE(lossless ? "--lossless" : "quality 99");
    const fs::path pdf = out / (lossless ? "lossless.pdf" : "all.pdf");
    std::vector<std::string> flags = {"--dpi", "image"};
    if (lossless) flags.push_back("--lossless");
    const Converted c = Convert(pdf, flags, images);
    ASSERT_EQ(c.exitCode, 0) << c.err;
    const auto sizes = PageSizes(pdf);
    ASSERT_EQ(sizes.size(), std::size(rows));
    for (size_t i = 0; i < sizes.size(); ++i) {
      SCOPED_TRACE(rows[i].file);
      // pdfinfo prints three decimals at most; PNG and BMP store whole
      // pixels per metre (300 dpi is 11811, which is 299.9994 dpi).
      EXPECT_NEAR(sizes[i].first, rows[i].width, 0.01 + rows[i].width * 2e-5);
      EXPECT_NEAR(sizes[i].second, rows[i].height, 0.01 + rows[i].height * 2e-5);
    }
    EXPECT_TRUE(RunCommand({"/usr/bin/qpdf", "--check", pdf.string()}).exitCode == 0);
  }

  // Without --dpi image, a pixel stays a point whatever the file states.
  const Converted plain = Convert(out / "plain.pdf", {}, images);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  for (const auto& [w, h] : PageSizes(out / "plain.pdf")) {
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
  }
}

TEST_F(DpiImagePages, EveryTiffPageTakesItsOwnResolution) {
  ScratchDir out;
  const fs::path tiff = out / "three.tif";
  // Page 1 at 300 dpi, page 2 at 150 x 75, page 3 at a placeholder 1 dpi.
  ASSERT_EQ(RunCommand({"/usr/bin/convert",
                        "(",
                        "-size",
                        "600x300",
                        "xc:black",
                        "-set",
                        "density",
                        "300",
                        ")",
                        "(",
                        "-size",
                        "300x150",
                        "xc:black",
                        "-set",
                        "density",
                        "150x75",
                        ")",
                        "(",
                        "-size",
                        "100x50",
                        "xc:black",
                        "-set",
                        "density",
                        "1",
                        ")",
                        "-units",
                        "PixelsPerInch",
                        tiff.string()})
                .exitCode,
            0);
  const Converted c = Convert(out / "t.pdf", {"--dpi", "image"}, {tiff});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const std::vector<std::pair<double, double>> want = {{144, 72}, {144, 144}, {100, 50}};
  EXPECT_EQ(PageSizes(out / "t.pdf"), want);
}

TEST_F(DpiImagePages, MarginsStayMillimetres) {
  ScratchDir out;
  const Converted c =
      Convert(out / "m.pdf", {"--dpi", "image", "--margins", "10"}, {In("png300.png")});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const double margins = 20 * 72 / 25.4;
  const auto sizes = PageSizes(out / "m.pdf");
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, 144 + margins, 0.01);
  EXPECT_NEAR(sizes[0].second, 72 + margins, 0.01);
  // The picture sits inside the margins at its printed size.
  const Render page = RenderFirstPage(out / "m.pdf", out.path());
  const Box b = DarkBox(page);
  EXPECT_NEAR(b.left, 28.35, 1.0);
  EXPECT_NEAR(b.width(), 144, 1.5);
  EXPECT_NEAR(b.height(), 72, 1.5);
}

// Where the picture lands on the page: its dark box in a 72-dpi rendering
// (one pixel a point), and that its white top-right tenth is still there,
// a tenth of each side.
TEST_F(DpiImagePages, PictureIsDrawnAtItsPrintedSize) {
  struct Row {
    const char* name;
    std::vector<std::string> flags;
    const char* file;
    double left, top, width, height;  // the dark box, in points from the top left
    double whiteWidth, whiteHeight;   // the white block in its top right
  } rows[] = {
      // Page sized from the picture, each axis at its own resolution.
      {"fax resolution fills its page",
       {"--dpi", "image"},
       "tiff-fax.tif",
       0,
       0,
       600 * 72 / 204.0,
       300 * 72 / 98.0,
       60 * 72 / 204.0,
       30 * 72 / 98.0},
      // A4 portrait, natural size: lower-left corner at the page's.
      {"natural size on A4",
       {"--dpi", "image", "--page-size", "A4", "--scale", "none"},
       "png300.png",
       0,
       842 - 72,
       144,
       72,
       14.4,
       7.2},
      {"scale factor on A4",
       {"--dpi", "image", "--page-size", "A4", "--scale", "factor", "--scale-factor", "2"},
       "jpeg150.jpg",
       0,
       842 - 288,
       576,
       288,
       57.6,
       28.8},
      // Fit keeps the printed aspect (2.94 x 3.06 inches), not the pixels'.
      {"fit on A4 keeps the printed aspect",
       {"--dpi", "image", "--page-size", "A4"},
       "tiff-fax.tif",
       0,
       (842 - 595 * (300 / 98.0) / (600 / 204.0)) / 2,
       595,
       595 * (300 / 98.0) / (600 / 204.0),
       59.5,
       595 * (300 / 98.0) / (600 / 204.0) / 10},
      {"fit on A4 without --dpi image",
       {"--page-size", "A4"},
       "tiff-fax.tif",
       0,
       (842 - 297.5) / 2,
       595,
       297.5,
       59.5,
       29.75},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScratchDir out;
    const Converted c = Convert(out / "p.pdf", r.flags, {In(r.file)});
    ASSERT_EQ(c.exitCode, 0) << c.err;
    const Render page = RenderFirstPage(out / "p.pdf", out.path());
    const Box b = DarkBox(page);
    EXPECT_NEAR(b.left, r.left, 1.5);
    EXPECT_NEAR(b.top, r.top, 1.5);
    EXPECT_NEAR(b.width(), r.width, 1.5);
    EXPECT_NEAR(b.height(), r.height, 1.5);
    // The white block: light pixels inside the dark box's top right.
    int whiteWidth = 0;
    int whiteHeight = 0;
    const int probeY = b.top + 1;
    const int probeX = b.right - 2;
    for (int x = b.right - 1; x >= b.left && !page.dark(x, probeY); --x) ++whiteWidth;
    for (int y = b.top; y < b.bottom && !page.dark(probeX, y); ++y) ++whiteHeight;
    EXPECT_NEAR(whiteWidth, r.whiteWidth, 1.5);
    EXPECT_NEAR(whiteHeight, r.whiteHeight, 1.5);
  }
}

}  // namespace
