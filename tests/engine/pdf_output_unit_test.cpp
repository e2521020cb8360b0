// Pieces of the PDF output that need no PDF reader: text strings,
// permissions, and the checked output device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/pdf/checked_output_device_internal.h"
#include "engine/pdf/pdf_output.h"
#include "tests/engine/jpeg_fixture.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

TEST(PdfTextStringTest, PdfDocEncodingWhenEveryCharacterFitsElseUtf16) {
  struct Case {
    std::string utf8;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"photo.jpg", "photo.jpg"},
      {"Ünïcödé ©",
       "\xDCn\xEF"
       "c\xF6"
       "d\xE9 \xA9"},
      {"€ • — ™ ﬁ Ł ž", "\xA0 \x80 \x84 \x92 \x93 \x95 \x9E"},
      {"tab\there", "tab\there"},
      {"中文", "\xFE\xFF\x4E\x2D\x65\x87"},
      {"a中", std::string("\xFE\xFF\x00\x61\x4E\x2D", 6)},
      {"😀", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},          // surrogate pair
      {"þÿ", std::string("\xFE\xFF\x00\xFE\x00\xFF", 6)},         // would read as a BOM
      {"\x7F", std::string("\xFE\xFF\x00\x7F", 4)},               // undefined in PDFDoc
      {"\xC3", "\xFE\xFF\xFF\xFD"},                               // broken UTF-8
      {"a\xE4\xB8", std::string("\xFE\xFF\x00\x61\xFF\xFD", 6)},  // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PdfTextStringBytes(c.utf8), c.bytes) << c.utf8;
  }
}

TEST(PermissionTest, SumOfGrantedRights) {
  struct Case {
    int print, modify, copy, value;
  };
  for (const Case& c :
       std::vector<Case>{{0, 0, 0, 0}, {1, 0, 0, 4}, {0, 1, 0, 8}, {0, 0, 1, 16}, {1, 1, 1, 28}}) {
    ConversionSettings s;
    s.allowPrint = c.print;
    s.allowModify = c.modify;
    s.allowCopy = c.copy;
    EXPECT_EQ(PermissionValue(s), c.value);
  }
  ConversionSettings s;
  s.userPassword = "";
  s.ownerPassword = "o w";
  s.key128 = 0;
  s.allowCopy = 1;
  const EncryptionOptions e = EncryptionFromSettings(s);
  EXPECT_EQ(e.userPassword, "");
  EXPECT_EQ(e.ownerPassword, "o w");
  EXPECT_FALSE(e.key128);
  EXPECT_EQ(e.permissions, 16);
}

TEST(Rc4Test, LegacyProviderLoads) {
  EXPECT_NO_THROW(EnsureRc4Available());
  EXPECT_NO_THROW(EnsureRc4Available());  // once is enough; again is harmless
}

TEST(CheckedOutputDeviceTest, OverwritesAfterSeekingBack) {
  test::ScratchDir dir;
  const std::string path = (dir / "out").string();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    internal::CheckedOutputDevice device(fd, path);
    device.Write("abcdefendobj\n", 13);
    device.Seek(device.Tell() - 7);  // the library's own trick
    device.Print("stream\n");
    device.Print("%d-%s", 42, "x");
    EXPECT_EQ(device.Tell(), 17u);
    const std::string big(100000, 'z');  // larger than the buffer
    device.Write(big.data(), big.size());
    device.Seek(0);
    device.Write("A", 1);
    EXPECT_TRUE(device.Sync());
    EXPECT_EQ(device.GetLength(), 100017u);
  }
  close(fd);
  EXPECT_EQ(test::ReadFile(path), "Abcdefstream\n42-x" + std::string(100000, 'z'));
}

// A device that reports every write as failed (ENOSPC): the error reaches the
// caller as an OutputError, whether it strikes while pages are written or
// only when the buffered tail is flushed at the end.
TEST(CheckedOutputDeviceTest, FullDeviceIsReported) {
  test::ScratchDir dir;
  const std::string small = (dir / "small.jpg").string();
  const std::string large = (dir / "large.jpg").string();
  test::WriteTestJpeg(small, 16, 16, 3);
  test::WriteTestJpeg(large, 400, 400, 3, /*noise=*/true);

  for (const std::string& jpeg : {small, large}) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    internal::CheckedOutputDevice device(fd, "/dev/full");
    OutputOptions options;
    options.device = &device;
    bool reported = false;
    try {
      PdfOutput out("full.pdf", DocumentKind::SingleFile, std::nullopt, options);
      const auto image = out.EmbedJpeg(jpeg);
      out.AddPage(*image, PageSize{16, 16}, Placement{});
      out.AddBookmark("p");
      out.SetInfo(ConversionSettings{});
      out.Commit();
    } catch (const OutputError& e) {
      reported = true;
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
          << e.what();
    }
    close(fd);
    EXPECT_TRUE(reported) << jpeg;
    EXPECT_TRUE(device.failed());
  }
}

}  // namespace
}  // namespace tessaly
