// The colour library is mapped into a process only once a profile that
// could be one is checked: data that cannot be a profile is turned away
// before, and the reader module is found beside the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/icc.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using test::Mapped;

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A bare profile header (no tags) for a device space.
std::vector<uint8_t> Header(const char space[4]) {
  std::vector<uint8_t> b(132, 0);
  PutBe32(b, 0, 132);
  PutBe32(b, 8, 0x04200000);  // version 4.2
  std::memcpy(&b[12], "mntr", 4);
  std::memcpy(&b[16], space, 4);
  std::memcpy(&b[20], "XYZ ", 4);
  std::memcpy(&b[36], "acsp", 4);
  return b;
}

TEST(IccModule, ColourLibraryIsLoadedOnlyForDataThatCouldBeAProfile) {
  EXPECT_FALSE(Mapped("liblcms2"));
  std::vector<uint8_t> wrongSize = Header("GRAY");
  wrongSize.push_back(0);
  EXPECT_EQ(imaging::IccProfileComponents(wrongSize), 0);
  EXPECT_EQ(imaging::IccProfileComponents(std::vector<uint8_t>(100, 0)), 0);
  EXPECT_FALSE(Mapped("liblcms2"));
  EXPECT_FALSE(Mapped("libtessaly_icc.so"));
  EXPECT_EQ(imaging::IccProfileComponents(Header("GRAY")), 1);
  EXPECT_TRUE(Mapped("libtessaly_icc.so"));
  EXPECT_TRUE(Mapped("liblcms2"));
  EXPECT_EQ(imaging::IccProfileComponents(Header("CMYK")), 4);
  std::vector<uint8_t> noMagic = Header("RGB ");
  std::memcpy(&noMagic[36], "xxxx", 4);
  EXPECT_EQ(imaging::IccProfileComponents(noMagic), 0);
}

}  // namespace
}  // namespace tessaly
