// Netpbm decoder on fixtures built here: plain and raw PBM, PGM, PPM, PAM
// tuple types, sample scaling, damaged files and errors.
#include <gtest/gtest.h>

#include "tests/imaging_own/own_test_util.h"

namespace tessaly::imaging::test {
namespace {

// The table fills these by position, so their order matters. The name is also read by CaseLimits,
// which expects a "truncated" case to fail under default limits before its partial picture is
// compared.
struct Case {
  const char* name;
  Bytes file;
  uint32_t width, height;
  PixelKind kind;
  std::vector<Rgb> expected;
};

// Takes the raster as bytes apart from the header because it may contain zeros, at which a string
// literal turned into a std::string would end. Plain formats carry their samples in the header
// text and leave it out.
Bytes Text(const std::string& header, const Bytes& raster = {}) {
  Bytes b = FromString(header);
  Append(b, raster);
  return b;
}

Rgb G(uint8_t v) { return {v, v, v}; }

// Samples scale to 0..255 with rounding to nearest: 500 of 1000 is 127.5 and gives 128, while in
// 16 bits 0x0080 is 0.498 and gives 0 but 0x0081 is 0.502 and gives 1. Alpha blends onto white, so
// grey 0 with alpha 128 becomes 127.
std::vector<Case> Cases() {
  // Polarity differs by format: in P1 and P4 a set bit is black, so 0x80, 0x40 blackens pixels 0
  // and 9, whereas in P7 BLACKANDWHITE a 1 is white.
  const Rgb B = kBlack, W = kWhite;
  return {
      {"P1 with comments, digits with and without blanks",
       Text("P1\n# a comment\n3 2\n1 0 1\n010\n"),
       3,
       2,
       PixelKind::Rgb24,
       {B, W, B, W, B, W}},
      {"P4 rows padded to a byte",
       Text("P4 10 1\n", {0x80, 0x40}),
       10,
       1,
       PixelKind::Rgb24,
       {B, W, W, W, W, W, W, W, W, B}},
      {"P2 maxval 15 scaled with rounding",
       Text("P2\n3 1\n15\n0 7 15\n"),
       3,
       1,
       PixelKind::Gray8,
       {G(0), G(119), G(255)}},
      {"P2 values above maxval are full", Text("P2 1 1 10 11"), 1, 1, PixelKind::Gray8, {G(255)}},
      {"P5 8-bit, CRLF and comments between fields",
       Text("P5\r\n2#w\r\n1\r\n255\n", {3, 250}),
       2,
       1,
       PixelKind::Gray8,
       {G(3), G(250)}},
      {"P5 16-bit reduced with rounding",
       Text("P5 4 1 65535\n", {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x81, 0x80, 0x00}),
       4,
       1,
       PixelKind::Gray8,
       {G(255), G(0), G(1), G(128)}},
      {"P3 maxval 1000",
       Text("P3 2 1 1000\n1000 0 500  0 0 1000\n"),
       2,
       1,
       PixelKind::Rgb24,
       {{255, 0, 128}, {0, 0, 255}}},
      {"P6 8-bit",
       Text("P6 2 1 255\n", {1, 2, 3, 4, 5, 6}),
       2,
       1,
       PixelKind::Rgb24,
       {{1, 2, 3}, {4, 5, 6}}},
      {"P6 two bytes per sample",
       Text("P6 1 1 300\n", {0x01, 0x2C, 0x00, 0x00, 0x00, 0x96}),
       1,
       1,
       PixelKind::Rgb24,
       {{255, 0, 128}}},
      {"P7 GRAYSCALE",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", {0, 99}),
       2,
       1,
       PixelKind::Gray8,
       {G(0), G(99)}},
      {"P7 GRAYSCALE_ALPHA on white",
       Text("P7\n# c\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
            {0, 0, 0, 255, 0, 128}),
       3,
       1,
       PixelKind::Gray8,
       {G(255), G(0), G(127)}},
      {"P7 RGB 16-bit",
       Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n",
            {0xFF, 0xFF, 0, 0, 0x80, 0}),
       1,
       1,
       PixelKind::Rgb24,
       {{255, 0, 128}}},
      {"P7 RGB_ALPHA on white",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
            {255, 0, 0, 255, 255, 0, 0, 0}),
       2,
       1,
       PixelKind::Rgb24,
       {{255, 0, 0}, W}},
      {"P7 BLACKANDWHITE is colour, 1 is white",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {0, 1}),
       2,
       1,
       PixelKind::Rgb24,
       {B, W}},
      {"P7 BLACKANDWHITE_ALPHA",
       Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n",
            {0, 0, 0, 1}),
       2,
       1,
       PixelKind::Rgb24,
       {W, B}},
      {"P7 without a tuple type goes by depth",
       Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", {7, 8, 9}),
       1,
       1,
       PixelKind::Rgb24,
       {{7, 8, 9}}},
      {"P5 truncated: rows missing or incomplete are black",
       Text("P5 2 3 255\n", {10, 20, 30}),
       2,
       3,
       PixelKind::Gray8,
       {G(10), G(20), B, B, B, B}},
      {"P2 truncated by garbage: the rows after it are black",
       Text("P2 2 2 255 1 2 3 x 4"),
       2,
       2,
       PixelKind::Gray8,
       {G(1), G(2), B, B}},
  };
}

TEST(Pnm, DecodesEveryVariant) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // CaseLimits is evaluated first: for a truncated case it runs the lambda with default limits,
    // expects Corrupt, and only then returns limits that allow a partial picture. Other cases
    // decode once with the defaults.
    const DecodeResult r =
        DecodePnm(Span(c.file), 0,
                  CaseLimits(c.name, [&](const Limits& l) { DecodePnm(Span(c.file), 0, l); }));
    EXPECT_EQ(r.frameCount, 0);
    EXPECT_EQ(r.frame.width, c.width);
    EXPECT_EQ(r.frame.height, c.height);
    // A grey picture stored as Rgb24 would pass the pixel comparison below, so the kind needs its
    // own check.
    EXPECT_EQ(r.frame.kind, c.kind);
    EXPECT_EQ(AllPixels(r.frame), c.expected);
  }
}

TEST(Pnm, RefusesBadFilesWithTheirReason) {
  Limits tiny;
  tiny.maxPixelsPerFrame = 3;
  struct Bad {
    const char* name;
    // Built from a literal, so the data must not contain a zero byte: the string would end there.
    // The rasters use \x01 and up.
    std::string file;
    ErrorKind kind;
    // Defaults let most rows stop after the kind; a row that sets the frame must still write {}
    // for the limits, as fields are filled in order.
    Limits limits = {};
    int frame = 0;
  };
  // Lacks ENDHDR on purpose: alone it is the case without one, and other cases append a TUPLTYPE
  // line and ENDHDR. Its depth of 1 is what does not fit RGB.
  const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n";
  // The kinds are told apart: a malformed file is Corrupt, while a well-formed one with CMYK or
  // depth 5 is Unsupported. The height 358888888863 does not fit in 32 bits and must still be
  // reported as LimitExceeded, not wrapped to a smaller number.
  const std::vector<Bad> cases = {
      {"empty", "", ErrorKind::Corrupt},
      {"P8", "P8 1 1 255\n\x01", ErrorKind::Corrupt},
      {"not P", "Q6 1 1 255\n\x01\x02\x03", ErrorKind::Corrupt},
      {"negative width", "P6 -1 2 255\n", ErrorKind::Corrupt},
      {"zero width", "P5 0 2 255\n\x01\x02", ErrorKind::Corrupt},
      {"missing height", "P5 2", ErrorKind::Corrupt},
      {"maxval 0", "P5 1 1 0\n\x01", ErrorKind::Corrupt},
      {"maxval above 65535", "P5 1 1 65536\n\x01\x01", ErrorKind::Corrupt},
      {"no blank after maxval", "P5 1 1 255x", ErrorKind::Corrupt},
      {"absurd height", "P6 32 358888888863 255\n", ErrorKind::LimitExceeded},
      {"no pixel data", "P6 2 2 255\n", ErrorKind::Corrupt},
      {"plain data cut in the first row", "P3 2 1 255 1 2 3 4", ErrorKind::Corrupt},
      {"PAM without ENDHDR", pam, ErrorKind::Corrupt},
      {"PAM without WIDTH", "P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01", ErrorKind::Corrupt},
      {"PAM negative height", "P7\nWIDTH 1\nHEIGHT -1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01",
       ErrorKind::Corrupt},
      {"PAM CMYK", pam + "TUPLTYPE CMYK\nENDHDR\n\x01", ErrorKind::Unsupported},
      {"PAM depth not fitting the tuple type", pam + "TUPLTYPE RGB\nENDHDR\n\x01",
       ErrorKind::Corrupt},
      {"PAM depth 5 without a tuple type",
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345", ErrorKind::Unsupported},
      {"beyond the limit", "P5 2 2 255\n\x01\x02\x03\x04", ErrorKind::LimitExceeded, tiny},
      {"second frame", "P5 1 1 255\n\x01", ErrorKind::NoSuchFrame, {}, 1},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // Needs a name of its own because Span does not own the bytes; they must last until DecodePnm
    // returns or throws.
    const Bytes file = FromString(c.file);
    try {
      DecodePnm(Span(file), c.frame, c.limits);
      ADD_FAILURE() << "decoded";
    } catch (const ImagingError& e) {
      // Only ImagingError is caught, so another exception type ends the test as a failure. The
      // message is printed to show which check refused the file when the kind is wrong.
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_EQ(e.format(), Format::Pnm);
    }
  }
}

}  // namespace
}  // namespace tessaly::imaging::test
