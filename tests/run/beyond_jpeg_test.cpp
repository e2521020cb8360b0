// Pictures wider or taller than a JPEG holds (65500 pixels a side) that the
// decoders accept: each still becomes its page, stored without loss, in
// every mode, and the host is told why that page is not a JPEG. The
// fixtures are the small files that used to end a whole run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/messages.h"
#include "engine/run/page_geometry.h"
#include "tests/cli/pdf_readers.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Appends the four bytes most significant first, the order PNG uses for chunk lengths, picture
// sides and checksums. The cast keeps only the low eight bits of each shifted value, so 66000
// (0x000101D0) is written as 00 01 01 D0.
void Be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}
// Low byte first, as GIF and BMP store their numbers. Bits above the sixteenth are dropped without
// notice: 65534 becomes FE FF, but 65536 would become 00 00, so a GIF side passed through here
// must stay at or below 65535.
void Le16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}

// An 8-bit grey PNG of mid grey.
std::string GreyPng(uint32_t w, uint32_t h) {
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Every PNG scanline starts with a filter byte, 0 meaning unfiltered. The raw data is
    // therefore h * (w + 1) bytes: 660010 for 66000 x 10.
    raw.push_back('\0');
    raw.append(w, '\x80');
  }
  // compressBound gives the worst case, so the buffer is large enough for any input. compress2
  // then overwrites size with the length really used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(size);
  // The length field counts the data alone, while the checksum covers the type and the data
  // together; hence the joined body.
  auto chunk = [](std::string& out, const char* type, const std::string& data) {
    Be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    Be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                          static_cast<uInt>(body.size()))));
  };
  std::string ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  // The explicit length is needed because a string built from the bare literal would end at its
  // first zero byte. The header says 8 bits a sample and colour type 0, grey.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A GIF whose logical screen is w x h, holding `frames` 1 x 1 images.
std::string TallScreenGif(uint32_t w, uint32_t h, int frames) {
  std::string g = "GIF89a";
  Le16(g, w);
  Le16(g, h);
  // The high bit of the first byte announces a global colour table, and its zero size bits mean
  // two entries: the six bytes appended next.
  g += std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\x00\xff\xff\xff", 6);
  for (int i = 0; i < frames; ++i) {
    // Each image covers one pixel at the top left corner, so the file stays tiny however tall the
    // screen is. The tests expect the page to have the size of the screen, not of this image.
    g += ',';
    Le16(g, 0);
    Le16(g, 0);
    Le16(g, 1);
    Le16(g, 1);
    g += std::string("\x00\x02\x02\x44\x01\x00", 6);
  }
  g += ';';
  return g;
}

// A BMP of w x 1 pixels, 8-bit RLE whose data is only its end mark.
std::string RleBmp(uint32_t w) {
  const std::string rle("\x00\x01", 2);
  // File header, info header and one four-byte palette entry: the pixel data starts at byte 58,
  // and with the two bytes of RLE data the file is 60 bytes long.
  const uint32_t offset = 14 + 40 + 4;
  std::string b = "BM";
  Le32(b, offset + static_cast<uint32_t>(rle.size()));
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, 40);
  Le32(b, w);
  Le32(b, 1);
  Le16(b, 1);
  Le16(b, 8);
  Le32(b, 1);  // BI_RLE8
  Le32(b, static_cast<uint32_t>(rle.size()));
  Le32(b, 0);
  Le32(b, 0);
  // One colour used, matching the single palette entry counted in offset. A longer palette would
  // have to change both.
  Le32(b, 1);
  Le32(b, 0);
  Le32(b, 0);  // the palette: black
  return b + rle;
}

// The file to write, with the picture size and number of frames that the run is expected to report
// for it.
struct Fixture {
  const char* name;
  std::string bytes;
  uint32_t width;
  uint32_t height;
  int frames;
};

// Each picture but the last passes 65500 on one side only. The PBM needs 88121 data bytes because
// its rows of two one-bit pixels are each padded to a whole byte.
std::vector<Fixture> Fixtures() {
  return {
      {"wide.png", GreyPng(66000, 10), 66000, 10, 1},
      {"tall.png", GreyPng(10, 66000), 10, 66000, 1},
      {"screen.gif", TallScreenGif(2, 65534, 1), 2, 65534, 1},
      {"two-frames.gif", TallScreenGif(2, 65534, 2), 2, 65534, 2},
      {"tall.pbm", std::string("P4 2 88121\n") + std::string(88121, '\0'), 2, 88121, 1},
      {"wide.bmp", RleBmp(65535), 65535, 1, 1},
      // At the limit: still a JPEG.
      {"edge.png", GreyPng(65500, 2), 65500, 2, 1},
  };
}

// Statuses are kept as texts in order of arrival, without their row, which is enough for the runs
// of a single row that check them.
class RecordingHost : public RunHost {
 public:
  std::vector<std::string> rows;
  std::vector<RunNotice> notices;
  std::vector<std::string> statuses;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::string RowPath(int row) const override { return rows.at(static_cast<size_t>(row)); }
  void SetRowStatus(int, RowStatus status) override {
    statuses.push_back(messages::StatusText(status));
  }
  // Every question is answered no, so a run that had to ask about an existing output would be
  // declined instead of completed.
  bool Ask(const RunQuestion&) override { return false; }
  void Notify(const RunNotice& n) override { notices.push_back(n); }
  void ShowOutput(const std::string&) override {}
};

// pdfimages' "enc" column of every image ("jpeg", "image" for Flate, ...).
std::vector<std::string> ImageCodings(const fs::path& pdf) {
  std::vector<std::string> codings;
  for (const std::string& row : test::PdfImageList(pdf)) {
    std::vector<std::string> cols;
    size_t at = 0;
    // Splits the row at runs of spaces. For the last column end is npos; substr then stops at the
    // end of the row, and at is set to the row's size to finish the loop.
    while (at < row.size()) {
      const size_t start = row.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      const size_t end = row.find(' ', start);
      cols.push_back(row.substr(start, end - start));
      at = end == std::string::npos ? row.size() : end;
    }
    // The coding is the ninth column. A shorter row adds nothing, which the comparison with the
    // page count would reveal.
    if (cols.size() > 8) codings.push_back(cols[8]);
  }
  return codings;
}

// Gives each test its own temporary root, so that finding it empty after a run shows that the run
// removed its temporary files.
class BeyondJpeg : public ::testing::Test {
 protected:
  ScratchDir dir;
  RunOptions options;
  ConversionSettings settings;

  void SetUp() override {
    fs::create_directories(dir / "tmp");
    options.tempRoot = (dir / "tmp").string();
    options.jobs = 2;
  }
};

TEST_F(BeyondJpeg, EveryFrameBecomesAPageStoredWithoutLossInEveryMode) {
  for (const Fixture& f : Fixtures()) {
    const fs::path input = dir / f.name;
    test::WriteFile(input, f.bytes);
    // The comparison is strict: edge.png, exactly 65500 wide, is not beyond the limit and must
    // still be stored as a JPEG unless the run is lossless.
    const bool beyond = f.width > 65500 || f.height > 65500;
    struct Mode {
      const char* name;
      int outputType;
      bool lossless;
    };
    for (const Mode& mode : {Mode{"single file", 0, false}, Mode{"separate files", 1, false},
                             Mode{"lossless", 0, true}}) {
      SCOPED_TRACE(std::string(f.name) + ", " + mode.name);
      const fs::path out = dir / (std::string(mode.name) + "-" + f.name);
      // Starts from an empty folder, since this host would refuse to overwrite a leftover output.
      fs::remove_all(out);
      fs::create_directories(out);
      settings.outputType = mode.outputType;
      settings.outputPath = mode.outputType == 0 ? (out / "out.pdf").string() : out.string() + "/";
      settings.lossless = mode.lossless ? 1 : 0;
      RecordingHost host;
      host.rows = {input.string()};
      ConversionRun run(host, settings, options);
      const RunResult r = run.OnConvert();
      ASSERT_EQ(r.outcome, RunOutcome::Completed) << r.error;
      EXPECT_EQ(r.pagesWritten, f.frames);
      EXPECT_EQ(r.framesFailed, 0);
      // two-frames.gif gives one document of two pages as a single file, but two documents of one
      // page each as separate files.
      ASSERT_EQ(r.outputs.size(), mode.outputType == 0 ? 1u : static_cast<size_t>(f.frames));
      EXPECT_EQ(host.statuses, std::vector<std::string>{messages::kStatusSuccess});

      // A lossless run stores every picture without loss anyway: nothing to tell.
      const int told = beyond && !mode.lossless ? f.frames : 0;
      EXPECT_EQ(r.framesNotJpeg, told);
      // Has to stop the test on a mismatch, because the loop below indexes the notices up to told.
      ASSERT_EQ(static_cast<int>(host.notices.size()), told);
      for (int k = 0; k < told; ++k) {
        const RunNotice& n = host.notices[static_cast<size_t>(k)];
        EXPECT_EQ(n.kind, NoticeKind::FrameNotJpeg);
        EXPECT_EQ(n.path, input.string());
        EXPECT_EQ(n.row, 0);
        EXPECT_EQ(n.frame, k);
        EXPECT_EQ(n.width, f.width);
        EXPECT_EQ(n.height, f.height);
      }

      // Summed over all outputs, so the same final check serves one document with every frame and
      // one document for each frame.
      int pages = 0;
      for (const std::string& o : r.outputs) {
        EXPECT_TRUE(test::PdfChecks(o)) << o;
        const int inFile = test::PdfPageCount(o);
        pages += inFile;
        const std::vector<std::string> codings = ImageCodings(o);
        EXPECT_EQ(static_cast<int>(codings.size()), inFile);
        for (const std::string& coding : codings) {
          EXPECT_EQ(coding, beyond || mode.lossless ? "image" : "jpeg") << o;
        }
        // Sized from the picture, one unit a pixel at the default settings:
        // the media box times the page's user unit (a side over 14 400
        // units is written in larger units).
        const std::string json = test::RunCommand({"/usr/bin/qpdf", "--json=2", o}).out;
        const std::string box = R"re("/MediaBox": \[\s*0,\s*0,\s*([0-9.]+),\s*([0-9.]+))re";
        const std::vector<std::string> widths = test::AllMatches(json, box, 1);
        const std::vector<std::string> heights = test::AllMatches(json, box, 2);
        const std::vector<std::string> units =
            test::AllMatches(json, R"re("/UserUnit": ([0-9.]+))re");
        // A unit of 1 is expected to leave no /UserUnit entry in the file; otherwise there is one
        // for each page. Multiplying a media box side by the unit must give back the pixels, for
        // instance 66000 for wide.png.
        const double unit = UserUnitFor({double(f.width), double(f.height)});
        ASSERT_EQ(widths.size(), static_cast<size_t>(inFile)) << o;
        ASSERT_EQ(heights.size(), widths.size());
        EXPECT_EQ(units.size(), unit == 1 ? 0u : widths.size()) << o;
        for (size_t p = 0; p < widths.size(); ++p) {
          if (!units.empty()) {
            EXPECT_EQ(std::stod(units[p]), unit) << o;
          }
          EXPECT_LE(std::max(std::stod(widths[p]), std::stod(heights[p])), kMaxPageSide) << o;
          EXPECT_NEAR(std::stod(widths[p]) * unit, f.width, 1e-3) << o;
          EXPECT_NEAR(std::stod(heights[p]) * unit, f.height, 1e-3) << o;
        }
      }
      EXPECT_EQ(pages, f.frames);
      EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
  }
}

// Beside ordinary rows the page comes in its place and only it is told.
TEST_F(BeyondJpeg, OnlyThatPageIsToldAndTheRunGoesOn) {
  // Only the middle row passes the limit, so a notice or a lossless page for either neighbour
  // would show up in the checks below.
  test::WriteFile(dir / "a.png", GreyPng(40, 30));
  test::WriteFile(dir / "long.png", GreyPng(12, 70000));
  test::WriteFile(dir / "b.png", GreyPng(30, 40));
  settings.outputType = 0;
  settings.outputPath = (dir / "out.pdf").string();
  RecordingHost host;
  host.rows = {(dir / "a.png").string(), (dir / "long.png").string(), (dir / "b.png").string()};
  ConversionRun run(host, settings, options);
  const RunResult r = run.OnConvert();
  ASSERT_EQ(r.outcome, RunOutcome::Completed) << r.error;
  EXPECT_EQ(r.pagesWritten, 3);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].row, 1);
  EXPECT_EQ(messages::NoticeText(host.notices[0]),
            (dir / "long.png").string() +
                " is 12 x 70000 pixels, more than a JPEG holds (65500 a side): its page holds "
                "the picture without loss instead");
  // The codings come in page order, so this also proves that the long picture kept its place
  // between the two others.
  EXPECT_EQ(ImageCodings(settings.outputPath), (std::vector<std::string>{"jpeg", "image", "jpeg"}));
  EXPECT_EQ(test::PdfOutline(settings.outputPath).titles,
            (std::vector<std::string>{"a.png", "long.png", "b.png"}));
  EXPECT_TRUE(test::PdfChecks(settings.outputPath));
}

TEST(FrameNotJpegText, NamesTheFrameAndKeepsThePathAsItIs) {
  RunNotice n;
  n.kind = NoticeKind::FrameNotJpeg;
  n.path = "/in/100%u %s.gif";
  n.frame = 2;
  n.width = 2;
  n.height = 65534;
  EXPECT_EQ(messages::NoticeText(n),
            "/in/100%u %s.gif frame 2 is 2 x 65534 pixels, more than a JPEG holds (65500 a "
            "side): its page holds the picture without loss instead");
}

}  // namespace
}  // namespace tessaly
