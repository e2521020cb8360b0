// Colour profiles: a picture's ICC profile goes into the PDF as an
// ICCBased colour space of the right number of components, in both modes,
// for every format that carries one; a profile that does not serve leaves
// the device space. The profiles are made with lcms, the pictures with
// libjpeg and libpng, and the PDFs read back with qpdf.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/icc.h"
#include "imaging/image.h"
#include "tests/support/jpeg_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ScratchDir;

using Bytes = std::vector<uint8_t>;

// Takes ownership of the handle: it is closed here whether or not the profile could be saved, so
// callers pass a freshly made profile straight in and must not use it again. A null handle, or a
// profile lcms cannot write out, leaves the bytes empty and ends in the exception.
Bytes Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  Bytes out;
  // The call with a null buffer only reports the size; the second call fills a buffer of exactly
  // that size.
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    out.resize(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
  }
  // Closed ahead of the throw below, so a failed save does not leak the handle.
  if (profile != nullptr) cmsCloseProfile(profile);
  if (out.empty()) throw std::runtime_error("lcms made no profile");
  return out;
}

Bytes SrgbProfile() { return Saved(cmsCreate_sRGBProfile()); }

Bytes GreyProfile() {
  // The curve stays ours after the profile is made, so it is freed here, once Saved is done with
  // the profile.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  Bytes p = Saved(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  return p;
}

// An RGB profile of wide primaries (not sRGB): a picture in it looks
// different when the profile is dropped.
Bytes WideProfile() {
  // Each row is x, y and luminance of one primary, in the order red, green, blue.
  const cmsCIExyYTRIPLE primaries = {
      {0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  // The three channels share one curve, which is why it is freed once and not three times.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Bytes p = Saved(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
  cmsFreeToneCurve(gamma);
  return p;
}

// Sample i of row y.
using Samples = std::function<JSAMPLE(int y, size_t i)>;

// Wraps at 256, so neighbouring samples and rows differ at any size. Row 1, sample 2 gives 14 + 13
// = 27; row 10, sample 20 gives 140 + 130 = 270, which wraps to 14.
JSAMPLE Gradient(int y, size_t i) {
  return static_cast<JSAMPLE>((i * 7 + static_cast<size_t>(y) * 13) & 0xFF);
}

// A width x height JPEG of `components` (1 or 3) with the profile in APP2.
void WriteJpeg(const fs::path& path, int components, const Bytes& profile, int width = 24,
               int height = 16, const Samples& samples = Gradient) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // libjpeg takes marker data only between the start of compression and the first scanline, so the
  // profile has to be written here. An empty profile writes no marker, which is how the tests make
  // a picture without one.
  if (!profile.empty()) {
    jpeg_write_icc_profile(&c, profile.data(), static_cast<unsigned>(profile.size()));
  }
  // One entry per sample, not per pixel: in a colour row the red of pixel x is at 3x, and the
  // sample callback gets that index.
  std::vector<JSAMPLE> row(static_cast<size_t>(width * components));
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = samples(y, i);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // libjpeg flushes its last bytes in jpeg_finish_compress but leaves the file open, so closing
  // comes after it and is up to us.
  std::fclose(f);
}

// A PNG (8-bit RGB, or a 4-colour palette) with the profile in iCCP.
void WritePng(const fs::path& path, bool palette, const Bytes& profile) {
  test::PngPicture picture;
  picture.width = 20;
  picture.height = 10;
  picture.colourType = palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  if (palette) picture.palette = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 0}};
  picture.iccProfile = profile;
  // Palette rows hold indexes, taken modulo 4 so that they stay inside the four-entry palette; RGB
  // rows hold a pattern that wraps at 256. The row length comes from the writer.
  picture.row = [palette](uint32_t y, size_t rowBytes) {
    std::vector<uint8_t> row(rowBytes);
    for (size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<uint8_t>(palette ? (i + y) % 4 : (i * 11 + y * 29) & 0xFF);
    }
    return row;
  };
  test::WritePng(path, picture);
}

// The conversion of `inputs` with the extra options; fails the test when
// it does not succeed or qpdf finds the file damaged.
fs::path Convert(const ScratchDir& dir, const std::vector<fs::path>& inputs,
                 const std::vector<std::string>& options) {
  // Each conversion in the same directory writes this one path, and --overwrite lets a later one
  // replace it. Whatever a test needs from a result must be read before it converts again.
  const fs::path pdf = dir / "out.pdf";
  std::vector<std::string> argv = {(test::BinDir() / "tessaly-cli").string(), "-o", pdf.string(),
                                   "--overwrite"};
  argv.insert(argv.end(), options.begin(), options.end());
  for (const fs::path& p : inputs) argv.push_back(p.string());
  const test::CommandResult r = RunCommand(argv);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. The
  // path is therefore returned even after a failure, and the caller goes on.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const test::CommandResult check = RunCommand({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  return pdf;
}

// The document in qpdf's QDF form (objects as text, streams uncompressed).
fs::path Qdf(const fs::path& pdf) {
  // Written beside the PDF, so it goes into the same scratch directory. With object streams
  // disabled the dictionaries stand in the file as plain text, where the regular expressions of
  // the tests can find them.
  const fs::path qdf = pdf.string() + ".qdf";
  const test::CommandResult r = RunCommand(
      {"/usr/bin/qpdf", "--qdf", "--object-streams=disable", pdf.string(), qdf.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return qdf;
}

std::string Objects(const fs::path& pdf) { return test::ReadFile(Qdf(pdf)); }

// The ICC profile streams the images' colour spaces name: object number,
// /N, and the profile's bytes.
struct IccStream {
  int object = 0;
  int components = 0;
  std::string data;
};

// Collects the references in the order in which the text first mentions them, then asks qpdf for
// each object. The numbers come from the QDF file and are looked up in that same file, because
// qpdf may number objects differently there than in the PDF.
std::vector<IccStream> IccStreams(const fs::path& pdf) {
  const fs::path qdf = Qdf(pdf);
  const std::string text = test::ReadFile(qdf);
  std::vector<IccStream> out;
  for (const std::string& number : test::AllMatches(text, R"(/ICCBased\s+(\d+)\s+0\s+R)")) {
    IccStream s;
    s.object = std::stoi(number);
    bool seen = false;
    // Two pictures naming the same object give one entry, so the size of the result counts
    // distinct streams, not uses.
    for (const IccStream& o : out) seen = seen || o.object == s.object;
    if (seen) continue;
    const test::CommandResult dict =
        RunCommand({"/usr/bin/qpdf", "--show-object=" + number, qdf.string()});
    std::smatch m;
    // Without an /N entry the count stays 0, which matches no expected value in these tests.
    if (std::regex_search(dict.out, m, std::regex(R"(/N\s+(\d+))"))) s.components = std::stoi(m[1]);
    // Filtered data is the stream after its filters are undone, so it can be compared byte for
    // byte with the profile that was put into the picture.
    s.data = RunCommand({"/usr/bin/qpdf", "--show-object=" + number, "--filtered-stream-data",
                         qdf.string()})
                 .out;
    out.push_back(s);
  }
  return out;
}

// Gives profile bytes the type in which command output arrives, so the two can be compared
// directly.
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(IccProfile, ComponentsOfWhatTheProfileDescribes) {
  const Bytes srgb = SrgbProfile();
  // The first half keeps an intact header, but the size that header states is now larger than the
  // data.
  Bytes cut(srgb.begin(), srgb.begin() + static_cast<std::ptrdiff_t>(srgb.size() / 2));
  // The opposite case: one byte more than the size stated in the header, with everything before it
  // valid.
  Bytes wrongSize = srgb;
  wrongSize.push_back(0);
  Bytes garbage(600, 0x41);
  // Zero stands for a profile that cannot be used. The Lab profile is well formed and still gives
  // 0, because it describes neither grey nor RGB.
  struct Case {
    const char* name;
    Bytes profile;
    int components;
  } cases[] = {
      {"sRGB", srgb, 3},
      {"wide RGB", WideProfile(), 3},
      {"grey", GreyProfile(), 1},
      {"Lab", Saved(cmsCreateLab4Profile(nullptr)), 0},
      {"cut in half", cut, 0},
      {"a size that is not its own", wrongSize, 0},
      {"no profile at all", garbage, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imaging::IccProfileComponents(c.profile), c.components) << c.name;
  }
}

// Both modes: the re-encoded JPEG and the JPEG used as it is.
class JpegProfile : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter is true for --lossless and false for the default mode.
  std::vector<std::string> Options() const {
    return GetParam() ? std::vector<std::string>{"--lossless"} : std::vector<std::string>{};
  }
};

TEST_P(JpegProfile, GoesInAsICCBasedWithItsComponents) {
  ScratchDir dir;
  const Bytes wide = WideProfile();
  const Bytes grey = GreyProfile();
  WriteJpeg(dir / "colour.jpg", 3, wide);
  WriteJpeg(dir / "grey.jpg", 1, grey);
  const fs::path pdf = Convert(dir, {dir / "colour.jpg", dir / "grey.jpg"}, Options());
  // The streams come in the order of their first mention, and the checks below expect that to be
  // the order of the inputs: colour first, then grey.
  const std::vector<IccStream> streams = IccStreams(pdf);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].components, 3);
  EXPECT_EQ(streams[0].data, AsText(wide));
  EXPECT_EQ(streams[1].components, 1);
  EXPECT_EQ(streams[1].data, AsText(grey));
}

TEST_P(JpegProfile, OneStreamServesEveryPictureWithTheSameProfile) {
  ScratchDir dir;
  const Bytes wide = WideProfile();
  WriteJpeg(dir / "a.jpg", 3, wide);
  // A different size from the first picture, so the two are different images that have just the
  // profile in common.
  WriteJpeg(dir / "b.jpg", 3, wide, 30, 20);
  const fs::path pdf = Convert(dir, {dir / "a.jpg", dir / "b.jpg"}, Options());
  const std::string text = Objects(pdf);
  // Two uses of the colour space but one distinct object behind them. Counting both tells sharing
  // apart from a picture that lost its profile.
  EXPECT_EQ(test::AllMatches(text, R"((/ICCBased\s+\d+\s+0\s+R))").size(), 2u);
  EXPECT_EQ(IccStreams(pdf).size(), 1u);
}

TEST_P(JpegProfile, OneThatDoesNotServeLeavesTheDeviceSpace) {
  ScratchDir dir;
  // A grey profile on colour, a damaged one, none.
  WriteJpeg(dir / "mismatch.jpg", 3, GreyProfile());
  // Cutting 40 bytes from the end leaves the header promising more data than there is.
  Bytes damaged = SrgbProfile();
  damaged.resize(damaged.size() - 40);
  WriteJpeg(dir / "damaged.jpg", 3, damaged);
  WriteJpeg(dir / "none.jpg", 1, {});
  const fs::path pdf =
      Convert(dir, {dir / "mismatch.jpg", dir / "damaged.jpg", dir / "none.jpg"}, Options());
  const std::string text = Objects(pdf);
  EXPECT_EQ(text.find("/ICCBased"), std::string::npos);
  // The two colour pictures, mismatched and damaged, fall back to DeviceRGB, and the grey one
  // without a profile to DeviceGray: two and one.
  EXPECT_EQ(test::AllMatches(text, R"((/ColorSpace\s*/DeviceRGB))").size(), 2u);
  EXPECT_EQ(test::AllMatches(text, R"((/ColorSpace\s*/DeviceGray))").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, JpegProfile, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Lossless" : "Default"; });

TEST(PngProfile, GoesInAsICCBasedInBothModesAndUnderAPalette) {
  ScratchDir dir;
  const Bytes wide = WideProfile();
  WritePng(dir / "rgb.png", false, wide);
  WritePng(dir / "palette.png", true, wide);
  for (bool lossless : {false, true}) {
    SCOPED_TRACE(lossless ? "lossless" : "default");
    const std::vector<std::string> options =
        lossless ? std::vector<std::string>{"--lossless"} : std::vector<std::string>{};
    const fs::path pdf = Convert(dir, {dir / "rgb.png", dir / "palette.png"}, options);
    const std::vector<IccStream> streams = IccStreams(pdf);
    // Both pictures carry the same profile, so one stream serves them. It has three components for
    // the palette picture too, since the profile describes the palette's colours and not its
    // indexes.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].components, 3);
    EXPECT_EQ(streams[0].data, AsText(wide));
    const std::string text = Objects(pdf);
    EXPECT_EQ(test::AllMatches(text, R"((/ICCBased))").size(), 2u);
    if (lossless) {
      // Lossless keeps the palette, so one of the two uses is the base of an Indexed space. The
      // default mode is not held to this.
      EXPECT_EQ(test::AllMatches(text, R"((\[\s*/Indexed\s*\[\s*/ICCBased))").size(), 1u);
    }
  }
}

// ---------------------------------------------------------------------------
// Turned photos kept as they are

struct Rgb {
  int r, g, b;
};
// Any two of these differ by 255 in at least one channel, far beyond the tolerance of Near, so
// JPEG loss cannot make one pass for another.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// 96 x 64, its quarters red (top left), green (top right), blue (bottom
// left) and white, with the EXIF orientation.
fs::path QuarteredJpeg(const ScratchDir& dir, int orientation) {
  // The quarters meet at x = 48 and y = 32, both multiples of 16, so no JPEG block mixes two
  // colours even when chroma is stored at half size.
  const int w = 96, h = 64;
  const fs::path p = dir / ("turned" + std::to_string(orientation) + ".jpg");
  WriteJpeg(p, 3, {}, w, h, [&](int y, size_t i) {
    // The callback gets a sample index: 3 samples to a pixel, the remainder choosing red, green or
    // blue. Sample 145 is the green of pixel 48, the first one right of the middle.
    const int x = static_cast<int>(i / 3);
    const Rgb c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
    const int v = i % 3 == 0 ? c.r : i % 3 == 1 ? c.g : c.b;
    return static_cast<JSAMPLE>(v);
  });
  std::string bytes = test::ReadFile(p);
  // Offset 2 is just past the start-of-image marker, the earliest place a segment may stand.
  bytes.insert(2, test::ExifOrientationSegment(orientation));
  test::WriteFile(p, bytes);
  return p;
}

struct Rendered {
  int width = 0, height = 0;
  std::string rgb;
  // Takes fractions of the width and height, from 0 up to but not including 1. On a 96 x 64 page,
  // (0.25, 0.4) is column 24 of row 25, so the pixel starts at byte (25 * 96 + 24) * 3 = 7272. The
  // casts keep bytes above 127 from turning negative where char is signed.
  Rgb At(double fx, double fy) const {
    const size_t at = (static_cast<size_t>(fy * height) * static_cast<size_t>(width) +
                       static_cast<size_t>(fx * width)) *
                      3;
    return {static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
            static_cast<uint8_t>(rgb[at + 2])};
  }
};

// Page 1 as poppler shows it, at one pixel per unit.
Rendered Render(const ScratchDir& dir, const fs::path& pdf) {
  // A PDF unit is 1/72 inch, so 72 dpi gives one pixel per unit. With -singlefile the output is
  // named page.ppm, without a page number.
  const test::CommandResult r = RunCommand(
      {"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), (dir / "page").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string ppm = test::ReadFile(dir / "page.ppm");
  Rendered out;
  int maxval = 0;
  int consumed = 0;
  // %n stores how many characters were read but does not count towards the result, so a complete
  // header returns 3.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &out.width, &out.height, &maxval, &consumed) != 3) {
    ADD_FAILURE() << "no PPM";
    return out;
  }
  // One whitespace byte separates the header from the samples, hence the 1 added.
  out.rgb = ppm.substr(static_cast<size_t>(consumed) + 1);
  return out;
}

// Leaves room for JPEG loss and for the renderer's rounding, channel by channel.
bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

// The key is put into a regular expression as it is, and the first match wins. A missing field
// gives an empty string, which fails the comparisons made with it.
std::string Info(const fs::path& pdf, const std::string& key) {
  const std::string out = RunCommand({"/usr/bin/pdfinfo", pdf.string()}).out;
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(key + R"(:\s*([^\n]*))"))) return {};
  return m[1];
}

// The words and their boxes on the page as shown (pdftotext -bbox).
std::vector<std::string> WordBoxes(const fs::path& pdf) {
  const std::string out = RunCommand({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"}).out;
  return test::AllMatches(out, R"((<word [^>]*>[^<]*</word>))");
}

TEST(TurnedJpeg, KeepsItsBytesAndTurnsItsPageWithUprightStamps) {
  // The colours are those seen once the picture is turned clockwise by the given angle. For 6, a
  // turn of 90 degrees brings the stored bottom left (blue) to the top left and the stored top
  // left (red) to the top right.
  struct Case {
    int orientation;
    int rotate;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {3, 180, kWhite, kBlue, kGreen, kRed},
      {6, 90, kBlue, kRed, kWhite, kGreen},
      {8, 270, kGreen, kWhite, kRed, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    ScratchDir dir;
    const fs::path jpeg = QuarteredJpeg(dir, c.orientation);
    const std::vector<std::string> stamps = {"--footer", "Foot note", "--header", "Head line"};
    std::vector<std::string> lossless = stamps;
    lossless.push_back("--lossless");
    const fs::path pdf = Convert(dir, {jpeg}, lossless);
    EXPECT_EQ(Info(pdf, "Page rot"), std::to_string(c.rotate));
    // The media box is the stored picture's.
    EXPECT_EQ(Info(pdf, "Page size"), "96 x 64 pts");
    // A quarter turn swaps the width and height as shown, while the media box checked above stays
    // as stored.
    const bool quarter = c.rotate != 180;
    // The file's own bytes are the image stream.
    const test::CommandResult images =
        RunCommand({"/usr/bin/pdfimages", "-j", pdf.string(), (dir / "img").string()});
    ASSERT_EQ(images.exitCode, 0) << images.err;
    // Compares the whole file, the inserted EXIF segment included, so any re-encoding or stripping
    // would show.
    EXPECT_EQ(test::ReadFile(dir / "img-000.jpg"), test::ReadFile(jpeg));
    // Shown upright.
    const Rendered page = Render(dir, pdf);
    EXPECT_EQ(page.width, quarter ? 64 : 96);
    EXPECT_EQ(page.height, quarter ? 96 : 64);
    // Read at 0.4 and 0.6 of the height, just either side of the middle, to keep clear of the
    // header and footer text at the page's edges.
    EXPECT_TRUE(Near(page.At(0.25, 0.4), c.topLeft));
    EXPECT_TRUE(Near(page.At(0.75, 0.4), c.topRight));
    EXPECT_TRUE(Near(page.At(0.25, 0.6), c.bottomLeft));
    EXPECT_TRUE(Near(page.At(0.75, 0.6), c.bottomRight));
    // The stamps where they stand on the upright picture's page, which
    // the default mode makes from the decoded picture.
    const std::vector<std::string> turned = WordBoxes(pdf);
    // This replaces the PDF examined so far, so the word boxes of the turned page have to be read
    // before it.
    const fs::path upright = Convert(dir, {jpeg}, stamps);
    EXPECT_EQ(Info(upright, "Page rot"), "0");
    // The header and footer have two words each. Without this count, two pages that both lost
    // their stamps would compare as equal.
    EXPECT_EQ(turned.size(), 4u);
    EXPECT_EQ(turned, WordBoxes(upright));
  }
}

// Orientation 2 is a left-right mirror, which a page rotation cannot express, so the pixels
// themselves have to change even with --lossless.
TEST(TurnedJpeg, AMirroredOneIsStillDecoded) {
  ScratchDir dir;
  const fs::path pdf = Convert(dir, {QuarteredJpeg(dir, 2)}, {"--lossless"});
  EXPECT_EQ(Info(pdf, "Page rot"), "0");
  const Rendered page = Render(dir, pdf);
  // Mirrored, the stored top right (green) shows at the top left and the stored bottom left (blue)
  // at the bottom right.
  EXPECT_TRUE(Near(page.At(0.25, 0.4), kGreen));
  EXPECT_TRUE(Near(page.At(0.75, 0.6), kBlue));
  const std::string list = RunCommand({"/usr/bin/pdfimages", "-list", pdf.string()}).out;
  // The encoding column of the list would read jpeg had the file's own stream been used.
  EXPECT_EQ(list.find(" jpeg "), std::string::npos) << list;
}

// ---------------------------------------------------------------------------
// Sixteen bits kept

// The samples of 20 x 12 pixels of `channels` (1 or 3) at 16 bits, big-endian
// as PNG and PDF store them; every value differs in its low byte.
std::string Samples16(int channels) {
  std::string out;
  for (int y = 0; y < 12; ++y) {
    for (int i = 0; i < 20 * channels; ++i) {
      // Sample 0 of row 0 is 1 (bytes 00 01), sample 1 is 258 (01 02), and row 1 starts at 4100
      // (10 04). The largest, in row 11 of an RGB picture, is 45089 + 15163 + 1 = 60253, so the
      // mask never cuts anything. Dropped low bytes or swapped byte order would show in the
      // comparison.
      const unsigned v = static_cast<unsigned>(y * 4099 + i * 257 + 1) & 0xFFFF;
      out += static_cast<char>(v >> 8);
      out += static_cast<char>(v & 0xFF);
    }
  }
  return out;
}

void WritePng16(const fs::path& path, int channels) {
  test::PngPicture picture;
  picture.width = 20;
  picture.height = 12;
  picture.colourType = channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  picture.depth = 16;
  const std::string samples = Samples16(channels);
  // Holds the samples by reference, which is sound because they outlive the call to the writer
  // below. The offset relies on a row being 20 * channels * 2 bytes: 40 for grey, 120 for RGB.
  picture.row = [&samples](uint32_t y, size_t rowBytes) {
    const auto* at = reinterpret_cast<const uint8_t*>(samples.data()) + y * rowBytes;
    return std::vector<uint8_t>(at, at + rowBytes);
  };
  test::WritePng(path, picture);
}

// The same samples as a TIFF (Deflate-compressed strips of 5 rows).
void WriteTiff16(const fs::path& path, int channels) {
  // TIFFClose runs on the exceptions below as well as at the end, and it is what completes the
  // file, so the TIFF can be read once this function returns.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "w"), TIFFClose);
  if (!tif) throw std::runtime_error("cannot write " + path.string());
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 20);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 12);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Twelve rows make strips of 5, 5 and 2, so a short last strip is covered too.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5);
  const std::string be = Samples16(channels);
  const size_t rowSamples = 20u * static_cast<size_t>(channels);
  // libtiff takes 16-bit samples in the machine's own byte order, so the big-endian pairs are
  // joined into numbers first.
  std::vector<uint16_t> row(rowSamples);
  for (uint32_t y = 0; y < 12; ++y) {
    for (size_t i = 0; i < rowSamples; ++i) {
      // Two bytes per sample: in RGB, row 1 starts at sample 60 and so at byte 120.
      const size_t at = (y * rowSamples + i) * 2;
      row[i] = static_cast<uint16_t>((static_cast<uint8_t>(be[at]) << 8) |
                                     static_cast<uint8_t>(be[at + 1]));
    }
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0) throw std::runtime_error("libtiff failed");
  }
}

// The first image's object number as pdfimages -list tells it, and its
// depth.
struct ListedImage {
  // Kept as text because it goes straight into a qpdf option. It stays empty, and the depth 0,
  // when no line of the list matches.
  std::string object;
  int bits = 0;
  std::string encoding;
};
ListedImage FirstImage(const fs::path& pdf) {
  const std::string out = RunCommand({"/usr/bin/pdfimages", "-list", pdf.string()}).out;
  std::smatch m;
  ListedImage image;
  // page num type width height color comp bpc enc interp object ID
  if (std::regex_search(
          out, m,
          std::regex(
              R"(\n\s*1\s+0\s+image\s+\d+\s+\d+\s+\w+\s+\d+\s+(\d+)\s+(\w+)\s+\w+\s+(\d+))"))) {
    image.bits = std::stoi(m[1]);
    image.encoding = m[2];
    image.object = m[3];
  }
  return image;
}

TEST(SixteenBits, APngAndATiffKeepThemWithLossless) {
  const std::pair<const char*, int> cases[] = {
      {"deep.png", 1}, {"deep.png", 3}, {"deep.tif", 1}, {"deep.tif", 3}};
  for (const auto& [name, channels] : cases) {
    SCOPED_TRACE(std::string(name) + ", " + std::to_string(channels));
    ScratchDir dir;
    // The extension picks the writer; both are fed the same samples, so one expectation serves
    // both formats.
    if (fs::path(name).extension() == ".png") {
      WritePng16(dir / name, channels);
    } else {
      WriteTiff16(dir / name, channels);
    }
    const fs::path pdf = Convert(dir, {dir / name}, {"--lossless"});
    const ListedImage image = FirstImage(pdf);
    EXPECT_EQ(image.bits, 16);
    ASSERT_FALSE(image.object.empty());
    // Read back through qpdf's Flate and PNG predictor decoding: every
    // sample as it was.
    const test::CommandResult data = RunCommand(
        {"/usr/bin/qpdf", "--show-object=" + image.object, "--filtered-stream-data", pdf.string()});
    EXPECT_EQ(data.exitCode, 0) << data.err;
    // Compared inside EXPECT_TRUE so that a failure does not print the binary samples.
    EXPECT_TRUE(data.out == Samples16(channels));
    // A text comparison, which orders versions correctly while each part is a single digit. Images
    // of 16 bits per component need PDF 1.5.
    EXPECT_GE(Info(pdf, "PDF version"), "1.5");
    // Without --lossless: 8 bits, as a JPEG.
    const ListedImage narrowed = FirstImage(Convert(dir, {dir / name}, {}));
    EXPECT_EQ(narrowed.bits, 8);
    EXPECT_EQ(narrowed.encoding, "jpeg");
  }
}

// ---------------------------------------------------------------------------
// WebP: its EXIF orientation applied, its profile kept

// The quartered picture (as QuarteredJpeg) as a lossless WebP whose
// container holds an EXIF chunk with the orientation and an ICCP chunk.
fs::path QuarteredWebp(const ScratchDir& dir, int orientation, const Bytes& profile) {
  const int w = 96, h = 64;
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
      // Rows are packed without padding, 3 bytes to a pixel, which is the stride of w * 3 given to
      // the encoder.
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3;
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  uint8_t* coded = nullptr;
  // The encoder allocates the buffer and returns 0 when it fails.
  const size_t codedSize = WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &coded);
  if (codedSize == 0) throw std::runtime_error("libwebp failed");
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
  const WebPData image{coded, codedSize};
  // The 10 bytes dropped are the JPEG wrapping: 2 of marker, 2 of length and the 6-byte Exif
  // identifier. A WebP EXIF chunk is given what follows them.
  const std::string exif =
      test::ExifOrientationSegment(orientation).substr(10);  // the TIFF block alone
  const WebPData exifData{reinterpret_cast<const uint8_t*>(exif.data()), exif.size()};
  const WebPData iccData{profile.data(), profile.size()};
  WebPData out{nullptr, 0};
  // The steps stop at the first that fails. The 1 in each set call has the mux copy the data, so
  // the buffers need not outlive it.
  const bool made = WebPMuxSetImage(mux.get(), &image, 1) == WEBP_MUX_OK &&
                    WebPMuxSetChunk(mux.get(), "EXIF", &exifData, 1) == WEBP_MUX_OK &&
                    WebPMuxSetChunk(mux.get(), "ICCP", &iccData, 1) == WEBP_MUX_OK &&
                    WebPMuxAssemble(mux.get(), &out) == WEBP_MUX_OK;
  // Freed before the result is checked, so the failure path releases it too.
  WebPFree(coded);
  if (!made) throw std::runtime_error("libwebpmux failed");
  const fs::path p = dir / ("turned" + std::to_string(orientation) + ".webp");
  test::WriteFile(p, std::string(reinterpret_cast<const char*>(out.bytes), out.size));
  // The assembled bytes belong to us and are released once they have been written to the file.
  WebPDataClear(&out);
  return p;
}

TEST(WebpOrientation, IsAppliedAndItsProfileKept) {
  // Orientation 5 mirrors along the diagonal: the top left stays red and the bottom right white,
  // while green and blue change places.
  struct Case {
    int orientation;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {1, kRed, kGreen, kBlue, kWhite}, {2, kGreen, kRed, kWhite, kBlue},
      {3, kWhite, kBlue, kGreen, kRed}, {5, kRed, kBlue, kGreen, kWhite},
      {6, kBlue, kRed, kWhite, kGreen}, {8, kGreen, kWhite, kRed, kBlue},
  };
  const Bytes wide = WideProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    ScratchDir dir;
    const fs::path webp = QuarteredWebp(dir, c.orientation, wide);
    imaging::Image image;
    ASSERT_TRUE(image.Load(webp.string()));
    // Orientations 5 to 8 swap width and height; of those, 5, 6 and 8 are tried here.
    const bool quarter = c.orientation >= 5;
    ASSERT_EQ(image.GetWidth(), quarter ? 64u : 96u);
    ASSERT_EQ(image.GetHeight(), quarter ? 96u : 64u);
    const imaging::Frame& f = image.frame();
    // Steps down by the frame's stride and across by 3 bytes, so it expects 8-bit RGB pixels.
    // Fractions must stay below 1.
    auto at = [&](double fx, double fy) {
      const uint8_t* p = f.pixels.data() + static_cast<size_t>(fy * f.height) * f.stride() +
                         static_cast<size_t>(fx * f.width) * 3;
      return Rgb{p[0], p[1], p[2]};
    };
    // No stamps are involved, so the centres of the quarters can be read.
    EXPECT_TRUE(Near(at(0.25, 0.25), c.topLeft));
    EXPECT_TRUE(Near(at(0.75, 0.25), c.topRight));
    EXPECT_TRUE(Near(at(0.25, 0.75), c.bottomLeft));
    EXPECT_TRUE(Near(at(0.75, 0.75), c.bottomRight));
    EXPECT_TRUE(f.iccProfile == wide);
  }
  // And the profile reaches the PDF, in both modes.
  ScratchDir dir;
  // Orientation 6 makes the decoder turn the pixels, so this also shows that the profile survives
  // the turn.
  const fs::path webp = QuarteredWebp(dir, 6, wide);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--lossless"}}) {
    const std::vector<IccStream> streams = IccStreams(Convert(dir, {webp}, options));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].data, AsText(wide));
  }
}

TEST(TiffProfile, GoesInAsICCBasedInBothModes) {
  ScratchDir dir;
  const Bytes wide = WideProfile();
  const fs::path tiff = dir / "profiled.tif";
  {
    // The inner scope closes the TIFF before the conversions below open it; until then the file is
    // incomplete.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(tiff.c_str(), "w"), TIFFClose);
    ASSERT_TRUE(tif);
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(wide.size()), wide.data());
    // 16 pixels of 3 bytes each.
    std::vector<uint8_t> row(48);
    for (uint32_t y = 0; y < 8; ++y) {
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5 + y * 31);
      ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
    }
  }
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--lossless"}}) {
    // The result is read at once, since the next round writes to the same PDF path.
    const std::vector<IccStream> streams = IccStreams(Convert(dir, {tiff}, options));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].components, 3);
    EXPECT_EQ(streams[0].data, AsText(wide));
  }
}

}  // namespace
}  // namespace tessaly
