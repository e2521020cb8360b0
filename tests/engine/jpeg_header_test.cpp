// The frame header the writer reads from a JPEG it embeds as it is: the
// size and components of good files, and the reason for each kind of
// damage, for files whose headers span many reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/pdf/jpeg_header_internal.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using namespace std::string_literals;

// A whole marker segment. The length field counts its own two bytes but not the marker, so a
// 14-byte body is stored with 00 10, and the largest body is 65533 bytes, stored with FF FF.
std::string Segment(unsigned char marker, const std::string& body) {
  const size_t length = body.size() + 2;
  std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                   static_cast<char>(length & 0xFF)};
  return s + body;
}

// A frame header body: precision, height, width, components (one byte each
// for the component entries that follow, enough for the reader).
std::string FrameBody(int precision, int height, int width, int components) {
  // Height comes before width: FrameBody(8, 2, 3, 3) starts 08 00 02 00 03 03.
  std::string b = {static_cast<char>(precision),     static_cast<char>(height >> 8),
                   static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
                   static_cast<char>(width & 0xFF),  static_cast<char>(components)};
  // Three bytes an entry: id, 1 x 1 sampling, quantisation table 0. The braced list keeps the zero
  // byte, where a plain literal would end.
  for (int i = 0; i < components; ++i) b += std::string{static_cast<char>(i + 1), '\x11', '\0'};
  return b;
}

const std::string kSoi = "\xFF\xD8";
// The explicit 14 is needed because the body holds zero bytes, the first right after JFIF.
const std::string kJfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));

// Each case goes through a real file and descriptor; the text returned must equal the case's
// problem exactly, and an empty text means the header was read.
TEST(JpegHeaderTest, FrameHeaderOrWhyNot) {
  // Headers over several reads: two 65533-byte APP2 segments before the frame.
  const std::string bigApps =
      Segment(0xE2, std::string(65533, 'x')) + Segment(0xE2, std::string(65533, '\xFF'));
  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;  // empty: a header of 3 x 2, 3 components
  };
  // Cut and damaged differ by the length field. The frame segment cut to 10 bytes has 6 of the 15
  // body bytes its length promises, so the file ends early; the short frame header is a complete
  // segment, but its 5-byte body cannot hold the 6 bytes before the component entries.
  const std::vector<Case> cases = {
      {"plain", kSoi + kJfif + Segment(0xC0, FrameBody(8, 2, 3, 3)), ""},
      {"progressive after big segments",
       kSoi + kJfif + bigApps + Segment(0xC2, FrameBody(8, 2, 3, 3)) + "\xFF\xD9", ""},
      {"fill bytes and a restart marker",
       kSoi + "\xFF\xD0" + "\xFF\xFF\xFF" + Segment(0xC1, FrameBody(8, 2, 3, 3)), ""},
      {"empty file", "", "it is not a JPEG file"},
      {"a GIF", "GIF89a\1\0\1\0", "it is not a JPEG file"},
      {"a byte where a marker belongs", kSoi + "\x12\x34", "its JPEG markers are damaged"},
      {"a stuffed zero where a marker belongs", kSoi + "\xFF\x00"s, "its JPEG markers are damaged"},
      {"a length below 2", kSoi + "\xFF\xE0\x00\x01"s, "its JPEG markers are damaged"},
      {"cut inside a segment", kSoi + kJfif.substr(0, 9), "the file ends inside its headers"},
      {"cut after big segments", kSoi + bigApps, "the file ends inside its headers"},
      {"cut inside a length", kSoi + "\xFF\xE0\x00"s, "the file ends inside its headers"},
      {"cut after fill bytes", kSoi + kJfif + "\xFF\xFF", "the file ends inside its headers"},
      {"cut inside the frame header", kSoi + Segment(0xC0, FrameBody(8, 2, 3, 3)).substr(0, 10),
       "the file ends inside its headers"},
      {"scan first", kSoi + kJfif + Segment(0xDA, std::string(8, '\0')),
       "it has no JPEG frame header"},
      {"end first", kSoi + kJfif + "\xFF\xD9", "it has no JPEG frame header"},
      {"short frame header", kSoi + Segment(0xC0, FrameBody(8, 2, 3, 3).substr(0, 5)),
       "its JPEG frame header is damaged"},
      {"no width", kSoi + Segment(0xC0, FrameBody(8, 2, 0, 3)),
       "its JPEG frame header gives no width or height"},
      {"12 bits", kSoi + Segment(0xC1, FrameBody(12, 2, 3, 3)), "it is not an 8-bit JPEG"},
      {"two components", kSoi + Segment(0xC0, FrameBody(8, 2, 3, 2)), "it has 2 colour components"},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / "file.jpg").string();
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
    // before the file is opened below; trunc clears the previous case.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Fresh for each case, so that no field carries over from the one before.
    internal::JpegHeader header;
    EXPECT_EQ(internal::ReadJpegHeader(fd, header), c.problem);
    close(fd);
    if (c.problem.empty()) {
      // Width and height differ, so swapping them would show.
      EXPECT_EQ(header.width, 3u);
      EXPECT_EQ(header.height, 2u);
      EXPECT_EQ(header.components, 3u);
      EXPECT_EQ(header.precision, 8u);
    }
  }
}

}  // namespace
}  // namespace tessaly
