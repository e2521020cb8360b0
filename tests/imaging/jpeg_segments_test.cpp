// The JPEG marker walk: segments, fill bytes, markers without a length,
// coded data, and each way a damaged or cut stream stops it, without a
// byte read past the buffer (the buffers here end exactly where the bytes do).
#include "imaging/jpeg_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tessaly::imaging {
namespace {

// "ff d8 ff e0" as bytes.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// What a walk from offset 2 gives: each segment as "marker@start+size",
// then the problem that stopped it ("end" after the EOI). Coded data after
// a SOS is stepped over.
std::string Walk(const std::vector<uint8_t>& bytes) {
  // A copy of exactly the bytes, so that a read past them is one past the
  // allocation (the sanitizer build sees it).
  const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  JpegSegments walk(data.get(), bytes.size(), 2);
  std::string out;
  JpegSegment s;
  for (;;) {
    const size_t before = walk.offset();
    if (!walk.Next(s)) {
      EXPECT_EQ(walk.offset(), before) << "a failed step keeps its offset";
      break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02x@%zu+%zu ", s.marker, s.start, s.size);
    out += text;
    EXPECT_EQ(s.body == nullptr, JpegMarkerStandsAlone(s.marker));
    if (s.body != nullptr) {
      EXPECT_EQ(static_cast<size_t>(s.body - data.get()) + s.size, s.end);
    }
    EXPECT_LE(s.end, bytes.size());
    if (s.marker == 0xD9) return out + "end";
    if (s.marker == 0xDA && !walk.SkipCodedData()) break;
  }
  switch (walk.problem()) {
    case JpegWalkProblem::None:
      return out + "none?";
    case JpegWalkProblem::NotAMarker:
      return out + "not a marker";
    case JpegWalkProblem::EndsBeforeMarker:
      return out + "ends before a marker";
    case JpegWalkProblem::EndsInLength:
      return out + "ends in a length";
    case JpegWalkProblem::BadLength:
      return out + "bad length";
  }
  return out;
}

TEST(JpegSegments, WalksEachSegmentAndStopsWhereTheStreamDoes) {
  struct Case {
    const char* what;
    const char* hex;
    const char* walk;
  };
  const Case cases[] = {
      {"segments, fill bytes, a restart and the end",
       "ff d8 ff e0 00 04 ab cd ff ff ff d0 ff 01 ff d9", "e0@2+2 d0@10+0 01@12+0 d9@14+0 end"},
      {"an empty body", "ff d8 ff fe 00 02 ff d9", "fe@2+0 d9@6+0 end"},
      {"coded data with stuffed zeros, restarts and fill bytes",
       "ff d8 ff da 00 03 01 11 ff 00 22 ff d3 33 ff ff d9", "da@2+1 d9@15+0 end"},
      {"a segment after coded data", "ff d8 ff da 00 02 11 ff c4 00 02 ff d9",
       "da@2+0 c4@7+0 d9@11+0 end"},
      {"nothing after the start", "ff d8", "ends before a marker"},
      {"fill bytes to the end", "ff d8 ff ff", "ends before a marker"},
      {"a byte that is not a marker", "ff d8 12 34", "not a marker"},
      {"a stuffed zero where a marker stands", "ff d8 ff 00 00 04", "not a marker"},
      {"no 0xff after a segment", "ff d8 ff e0 00 02 e1 00 02", "e0@2+0 not a marker"},
      {"cut in the length", "ff d8 ff e0 00", "ends in a length"},
      {"cut before the length", "ff d8 ff e0", "ends in a length"},
      {"a length of 1", "ff d8 ff e0 00 01 ff d9", "bad length"},
      {"a length past the end", "ff d8 ff e0 00 05 ab cd", "bad length"},
      {"the largest length, past the end", "ff d8 ff e0 ff ff", "bad length"},
      {"coded data that never ends", "ff d8 ff da 00 02 11 22 ff 00",
       "da@2+0 ends before a marker"},
      {"coded data ending in 0xff", "ff d8 ff da 00 02 11 ff", "da@2+0 ends before a marker"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(Bytes(c.hex)), c.walk) << c.what;
}

TEST(JpegSegments, CodedDataEndsAtTheFirstFillByteOfItsMarker) {
  struct Case {
    const char* hex;
    size_t end;
  };
  const Case cases[] = {
      {"11 22 ff d9", 2},
      {"11 ff 00 22 ff ff ff d9", 4},
      {"ff d0 ff d7 11 ff c4", 5},
      {"11 22 33", 3},
      {"11 ff", 2},
      {"11 ff ff", 3},
      {"ff 00 ff d7 ff 00", 6},
      {"", 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.hex);
    EXPECT_EQ(JpegCodedDataEnd(bytes.data(), bytes.size(), 0), c.end) << c.hex;
  }
}

}  // namespace
}  // namespace tessaly::imaging
