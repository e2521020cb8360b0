// The imaging layer through its public interface: content detection, the
// grey/colour decision and the JPEG it leads to.
#include <gtest/gtest.h>

#include "tests/imaging/imaging_fixture.h"

using namespace tessaly::imaging;
using namespace tessaly::imaging_test;

namespace {

// Pairs signatures with near misses, such as RIFF holding WAVE instead of WEBP, or P8 after P7, so
// that a match on too few bytes shows up.
TEST(DetectFormat, ByContentOnly) {
  struct Case {
    std::string bytes;
    Format format;
  };
  // A PCX header is 128 bytes: the mark 0x0A, version 5, run-length encoding 1, 8 bits per plane,
  // and at offset 65 the number of planes.
  std::string pcx(128, '\0');
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[65] = 1;
  std::string notPcx = pcx;
  notPcx[3] = 7;  // no such bit depth
  std::string bmp = "BM" + std::string(16, '\0');
  // An OS/2 icon: a 14-byte file header (2 + 12), then the little-endian size 12 of the header
  // that follows. The explicit length 4 keeps the zeros, at the first of which a plain C string
  // would end.
  std::string os2 = "IC" + std::string(12, '\0') + std::string("\x0c\0\0\0", 4);
  const Case cases[] = {
      {B("\xFF\xD8\xFF\xE0"), Format::Jpeg},
      {B("\x89PNG\r\n\x1a\n...."), Format::Png},
      {B("II*\0\x08\0\0\0"), Format::Tiff},
      {B("MM\0*\0\0\0\x08"), Format::Tiff},
      {B("II+\0\x08\0\0\0"), Format::Tiff},  // BigTIFF
      {B("GIF89a...."), Format::Gif},
      {B("GIF87a...."), Format::Gif},
      {bmp, Format::Bmp},
      {os2, Format::Bmp},
      {B("BM"), Format::Unknown},  // too short to be a bitmap
      {pcx, Format::Pcx},
      {notPcx, Format::Unknown},
      {B("P1\n1 1\n0"), Format::Pnm},
      {B("P6 1 1 255 ..."), Format::Pnm},
      {B("P7\nWIDTH 1\n"), Format::Pnm},
      {B("P8\n"), Format::Unknown},
      {B("Photo"), Format::Unknown},
      {B("\0\0\0\x0cjP  \r\n\x87\n"), Format::Jpeg2000},
      {B("\xff\x4f\xff\x51\0\0"), Format::Jpeg2000},
      {B("RIFF\x10\0\0\0WEBPVP8 "), Format::WebP},
      {B("RIFF\x10\0\0\0WAVEfmt "), Format::Unknown},
      {B(""), Format::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.format)
        << "bytes: " << c.bytes.substr(0, 8);
  }
}

// Misleads both ways: a PNG named .jpg must load as PNG, and plain text named .png must fail with
// an error that says its content was not recognised.
TEST(DetectFormat, IgnoresTheExtension) {
  ScratchDir dir;
  WriteGradientPng(dir / "picture.jpg", 3, 2);
  Image img;
  ASSERT_TRUE(img.Load((dir / "picture.jpg").string()));
  EXPECT_EQ(img.GetFormat(), Format::Png);
  WriteBytes(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(img.Load((dir / "text.png").string()));
  ASSERT_TRUE(img.error().has_value());
  EXPECT_EQ(img.error()->kind(), ErrorKind::Unrecognised);
}

// ---- grey or colour, and the JPEG written for it --------------------------

TEST(Prepare, GreyDecisionAndComponentCount) {
  ScratchDir dir;
  // Pairs a file with the verdict expected of it. Each picture below is 16 by 4, which the size
  // checks at the end of the test rely on.
  struct Case {
    std::string name;
    bool grey;
  };
  std::vector<Case> cases;

  // 1-bit black and white: not the grey ramp, so colour.
  PngPicture bw;
  bw.width = 16;
  bw.height = 4;
  bw.colourType = PNG_COLOR_TYPE_GRAY;
  bw.bitDepth = 1;
  // 16 pixels of 1 bit are 2 bytes a row, for 4 rows; 0xA5 is 10100101, so both black and white
  // occur.
  bw.rows = Bytes(2 * 4, 0xA5);
  WritePng(dir / "bw.png", bw);
  cases.push_back({"bw.png", false});

  // 2-bit and 8-bit grey, 16-bit grey: grey levels.
  PngPicture g2 = bw;
  g2.bitDepth = 2;
  // Four pixels to a byte make 4 bytes a row; 0x1B is 00 01 10 11, each of the four levels once.
  g2.rows = Bytes(4 * 4, 0x1B);
  WritePng(dir / "grey2.png", g2);
  cases.push_back({"grey2.png", true});
  PngPicture g8 = bw;
  g8.bitDepth = 8;
  g8.rows = Gradient(16, 4, 1);
  WritePng(dir / "grey8.png", g8);
  cases.push_back({"grey8.png", true});
  PngPicture g16 = bw;
  g16.bitDepth = 16;
  // A 16-bit sample takes two bytes, so a gradient 32 wide fills rows of 16 pixels.
  g16.rows = Gradient(32, 4, 1);
  WritePng(dir / "grey16.png", g16);
  cases.push_back({"grey16.png", true});

  // A palette that happens to be the grey ramp, and one that is not.
  PngPicture ramp = g8;
  // Keeps the rows of the 8-bit grey picture, whose bytes now are palette indexes. As entry i is
  // the grey i, they still mean the same levels.
  ramp.colourType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<png_byte>(i);
    ramp.palette.push_back({v, v, v});
  }
  WritePng(dir / "ramp.png", ramp);
  cases.push_back({"ramp.png", true});
  PngPicture notRamp = ramp;
  // One entry with its blue off by one is enough to make the picture colour.
  notRamp.palette[200] = {200, 200, 201};
  WritePng(dir / "notramp.png", notRamp);
  cases.push_back({"notramp.png", false});

  // 24-bit colour stays colour.
  WriteGradientPng(dir / "rgb.png", 16, 4);
  cases.push_back({"rgb.png", false});

  // The same decision for TIFF and JPEG.
  TiffPage bwPage = GreyPage(16, 4, 0xF0);
  // Replaces the 8-bit samples with packed bits: 2 bytes a row, 4 rows, each byte four ones and
  // four zeros.
  bwPage.bits = 1;
  bwPage.data.assign(2 * 4, 0xF0);
  WriteTiff(dir / "bw.tif", {bwPage});
  cases.push_back({"bw.tif", false});
  WriteTiff(dir / "grey.tif", {GreyPage(16, 4, 77)});
  cases.push_back({"grey.tif", true});
  WriteBytes(dir / "grey.jpg", EncodeJpeg(16, 4, 1, Gradient(16, 4, 1)));
  cases.push_back({"grey.jpg", true});
  WriteBytes(dir / "rgb.jpg", EncodeJpeg(16, 4, 3, Gradient(16, 4, 3)));
  cases.push_back({"rgb.jpg", false});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ImagingError> error;
    auto image = DecodeImage((dir / c.name).string(), {}, &error);
    ASSERT_TRUE(image) << (error ? error->what() : "");
    EXPECT_EQ(image->IsGrayScale(), c.grey);
    // A one-page TIFF counts one frame; the PNG and JPEG files here count none.
    EXPECT_EQ(FrameCount(*image), c.name.ends_with(".tif") ? 1 : 0);
    // Keeps the source's extension in the name, so that rgb.png and rgb.jpg do not write to the
    // same file.
    const fs::path out = dir / ("out-" + c.name + ".jpg");
    WriteFrameJpeg(*image, out.string());
    const JpegInfo info = ReadJpegInfo(out);
    ASSERT_TRUE(info.ok);
    // The verdict must reach the file: one component for grey, three for the rest, the 1-bit
    // pictures included.
    EXPECT_EQ(info.components, c.grey ? 1 : 3);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_FALSE(info.progressive);
    EXPECT_TRUE(info.jfif);
  }
}

// Pixel x has index x, and entry x is the grey x, so the decoded row must count from 0 to 255. Any
// scaling or rounding on the way would show at its own level.
TEST(Prepare, GreyRampPixelsSurviveAsGreyLevels) {
  ScratchDir dir;
  PngPicture ramp;
  ramp.width = 256;
  ramp.height = 1;
  ramp.colourType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<png_byte>(i);
    ramp.palette.push_back({v, v, v});
    ramp.rows.push_back(v);
  }
  WritePng(dir / "ramp.png", ramp);
  const Frame f = MustLoad(dir / "ramp.png");
  // Asserted first because the loop reads one byte per pixel, which holds only for 8-bit grey.
  ASSERT_EQ(f.kind, PixelKind::Gray8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f.pixels[static_cast<size_t>(i)], i);
}

TEST(Prepare, ColourPixelsRoundTripThroughTheWriter) {
  ScratchDir dir;
  WriteGradientPng(dir / "rgb.png", 64, 48);
  const Bytes rows = Gradient(64, 48, 3);
  auto image = DecodeImage((dir / "rgb.png").string());
  ASSERT_TRUE(image);
  WriteFrameJpeg(*image, (dir / "out.jpg").string());
  const Frame back = MustLoad(dir / "out.jpg");
  ASSERT_EQ(back.pixels.size(), rows.size());
  double err = 0;
  for (size_t i = 0; i < back.pixels.size(); ++i) err += std::abs(back.pixels[i] - rows[i]);
  // JPEG is lossy, so the mean error per sample is bounded instead of asking for equal bytes: 64 *
  // 48 * 3 = 9216 samples may differ by less than 18432 in total.
  EXPECT_LT(err / static_cast<double>(back.pixels.size()), 2.0);  // quality 99
}

// Colour is written at full resolution, except that a 4:2:0 JPEG source
// keeps its 4:2:0 sampling (the finer colour is not in the source), also
// when the picture is turned upright.
TEST(Prepare, ChromaSamplingFollowsA420JpegSource) {
  ScratchDir dir;
  const Bytes rgb = Gradient(48, 32, 3);
  WriteBytes(dir / "420.jpg", EncodeJpeg(48, 32, 3, rgb));  // libjpeg's default: 4:2:0
  // Orientation 6 needs a quarter turn, so the 48 by 32 picture comes out 32 wide, as the table
  // below expects.
  WriteBytes(dir / "420-turned.jpg", WithExifOrientation(EncodeJpeg(48, 32, 3, rgb), 6));
  PngPicture png;
  png.width = 48;
  png.height = 32;
  png.rows = rgb;
  WritePng(dir / "rgb.png", png);
  // `sampling` is the luma factor expected in the written file: 2 where colour is stored at half
  // resolution, 1 where it is full.
  const struct {
    const char* name;
    int sampling;
    uint32_t width;
  } cases[] = {{"420.jpg", 2, 48}, {"420-turned.jpg", 2, 32}, {"rgb.png", 1, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.sampling == 2) {
      // Proves that the source really is 4:2:0; otherwise a 2 in the output would not show that
      // the sampling was kept.
      ASSERT_EQ(ReadJpegInfo(dir / c.name).lumaSampling, 2);  // the source
    }
    auto image = DecodeImage((dir / c.name).string());
    ASSERT_TRUE(image);
    WriteFrameJpeg(*image, (dir / "out.jpg").string());
    const JpegInfo out = ReadJpegInfo(dir / "out.jpg");
    EXPECT_EQ(out.components, 3);
    EXPECT_EQ(out.lumaSampling, c.sampling);
    EXPECT_EQ(out.width, c.width);
  }
}

TEST(Prepare, LargeFramesAreWrittenWhole) {
  // Large frames are encoded in stripes on several threads and joined into
  // one scan: the result must read back as the whole picture.
  ScratchDir dir;
  const uint32_t w = 2400, h = 1900;
  WriteGradientPng(dir / "big.png", w, h);
  const Bytes rows = Gradient(w, h, 3);
  auto image = DecodeImage((dir / "big.png").string());
  ASSERT_TRUE(image);
  WriteFrameJpeg(*image, (dir / "big.jpg").string());
  const JpegInfo info = ReadJpegInfo(dir / "big.jpg");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  // djpeg, an independent reader, must accept the file without warnings.
  const auto djpeg = tessaly::test::RunCommand(
      {"/usr/bin/djpeg", "-outfile", "/dev/null", (dir / "big.jpg").string()});
  // Warnings about damaged data go to standard error, so that must be empty as well; the decoded
  // picture itself is thrown away.
  EXPECT_EQ(djpeg.exitCode, 0);
  EXPECT_EQ(djpeg.err, "");
  const Frame back = MustLoad(dir / "big.jpg");
  ASSERT_EQ(back.pixels.size(), rows.size());
  double err = 0;
  // The worst row is kept apart because the overall mean can hide local damage: one row of 1900
  // wrong by 100 per sample adds only about 0.05 to the mean, yet is far over the row limit of 4.
  double worstRow = 0;
  for (uint32_t y = 0; y < h; ++y) {
    double rowErr = 0;
    for (size_t i = 0; i < size_t{w} * 3; ++i) {
      // Rows lie end to end without padding, 2400 * 3 = 7200 samples each, so row 1 starts at
      // 7200. Widening y first makes the whole product a size_t.
      const size_t at = size_t{y} * w * 3 + i;
      rowErr += std::abs(back.pixels[at] - rows[at]);
    }
    err += rowErr;
    worstRow = std::max(worstRow, rowErr / (w * 3.0));
  }
  EXPECT_LT(err / static_cast<double>(back.pixels.size()), 2.0);
  EXPECT_LT(worstRow, 4.0);
}

// ---- frames --------------------------------------------------------------

}  // namespace
