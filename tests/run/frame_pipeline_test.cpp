// The frame pipeline: worker memory as a share of the machine, frames handed
// over in list order, workers that end when nothing is left, queued pages
// withdrawn, the budget.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/run/run_fixture.h"

namespace tessaly {
namespace {

using namespace run_test;

// Workers together keep within half the machine's memory.
TEST(FramePipelineTest, WorkerMemoryLimitIsAShareOfTheMachine) {
  constexpr uint64_t GiB = 1ull << 30;
  imaging::Limits requested;
  requested.maxMemoryBytes = 4 * GiB;
  struct Case {
    int jobs;
    uint64_t machine;
    uint64_t expected;
  };
  for (const Case& c : std::vector<Case>{{2, 24 * GiB, 4 * GiB},  // the default stands
                                         {4, 8 * GiB, 1 * GiB},
                                         {1, 4 * GiB, 2 * GiB},
                                         {0, 4 * GiB, 2 * GiB},  // jobs below one count as one
                                         {2, 0, 4 * GiB}}) {     // unknown memory
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.machine));
    const imaging::Limits limits = FramePipeline::WorkerLimits(requested, c.jobs, c.machine);
    EXPECT_EQ(limits.maxMemoryBytes, c.expected);
    EXPECT_EQ(limits.maxPixelsPerFrame, requested.maxPixelsPerFrame);
  }
  EXPECT_GT(FramePipeline::MachineMemory(), 0u);
}

TEST(FramePipelineTest, HandsFramesOverInListOrderWithATinyWindow) {
  ScratchDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back((test::SamplesDir() / (i % 2 ? "03-pages.tif" : "01-photo.jpg")).string());
  }
  paths.push_back((dir / "missing.png").string());
  FramePipeline pipeline(std::make_shared<const PathList>(paths), dir.path().string(), 3, 1, {});
  for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
    PreparedFrame first = pipeline.Take(row, 0);
    EXPECT_EQ(first.row, row);
    if (row == 4) {
      EXPECT_FALSE(first.decoded);
      continue;
    }
    ASSERT_TRUE(first.decoded);
    EXPECT_EQ(first.frameCount, row % 2 ? 3 : 1);
    EXPECT_TRUE(fs::exists(first.tempPath));
    for (int k = 1; k < first.frameCount; ++k) {
      PreparedFrame f = pipeline.Take(row, k);
      EXPECT_EQ(f.tempPath, (dir / TempJpegName(row, k)).string());
      EXPECT_TRUE(fs::exists(f.tempPath));
    }
  }
}

// The threads of this process (/proc/self/task).
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Once every row is begun and no later frame waits, the workers end by
// themselves (their blocks go back while the writer still writes), before
// the pipeline is gone; the frames they prepared are all there to take.
TEST(FramePipelineTest, WorkersEndOnceNothingIsLeftToStart) {
  ScratchDir dir;
  const std::vector<std::string> paths = {(test::SamplesDir() / "03-pages.tif").string(),
                                          (test::SamplesDir() / "01-photo.jpg").string(),
                                          (test::SamplesDir() / "02-ramp.png").string()};
  const int before = ThreadCount();
  FramePipeline pipeline(std::make_shared<const PathList>(paths), dir.path().string(), 3, 16, {});
  PreparedFrame tiff = pipeline.Take(0, 0);
  ASSERT_TRUE(tiff.decoded);
  ASSERT_EQ(tiff.frameCount, 3);
  for (const auto& [row, frame] :
       std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}, {2, 0}}) {
    PreparedFrame f = pipeline.Take(row, frame);
    EXPECT_TRUE(f.decoded) << row << "/" << frame;
    EXPECT_TRUE(fs::exists(f.tempPath)) << row << "/" << frame;
  }
  // How soon does not matter (a loaded machine), only that they end: the
  // minute is a guard against waiting for ever.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (ThreadCount() > before && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ThreadCount(), before);
}

// A file's later frames become work only once its frame 0 is being
// prepared: the workers that find nothing to start meanwhile wait for them
// rather than end, so that a lone multi-page file (a list's last row) is
// still prepared by every worker. A window of one keeps frame 2 waiting to
// start until frame 1 is taken, so no worker may have ended by then.
TEST(FramePipelineTest, WorkersWaitForTheLaterFramesOfAFileBeingOpened) {
  ScratchDir dir;
  const std::vector<std::string> paths = {(test::SamplesDir() / "03-pages.tif").string()};
  const int before = ThreadCount();
  FramePipeline pipeline(std::make_shared<const PathList>(paths), dir.path().string(), 3, 1, {});
  ASSERT_EQ(pipeline.workers(), 3);
  PreparedFrame first = pipeline.Take(0, 0);
  ASSERT_TRUE(first.decoded);
  ASSERT_EQ(first.frameCount, 3);
  EXPECT_EQ(ThreadCount(), before + 3);
  for (int k = 1; k < first.frameCount; ++k) {
    PreparedFrame f = pipeline.Take(0, k);
    EXPECT_TRUE(f.decoded) << k;
    EXPECT_TRUE(fs::exists(f.tempPath)) << k;
  }
}

// In a lossless run a small PNG's data waits held in memory, beside the
// window. The later frames of a file before such PNGs (a GIF's, known only
// once its first frame is decoded) are still started however many of them
// wait: the writer takes every frame in list order, rather than waiting
// for ever for a frame nobody may start.
TEST(FramePipelineTest, LaterFramesStartWhateverPicturesWaitHeld) {
  ScratchDir dir;
  const fs::path gif = dir / "frames.gif";
  const test::CommandResult made = test::RunCommand(
      {"/usr/bin/convert", "-seed", "1", "-size", "2000x2000", "plasma:fractal", "-colors", "64",
       "(", "+clone", "-flip", ")", "(", "+clone", "-flop", ")", gif.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const fs::path png = dir / "small.png";
  const test::CommandResult small =
      test::RunCommand({"/usr/bin/convert", "-size", "8x8", "xc:#336699", "PNG24:" + png.string()});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  std::vector<std::string> paths = {gif.string()};
  for (int i = 0; i < 6; ++i) {
    const fs::path copy = dir / ("small" + std::to_string(i) + ".png");
    fs::copy_file(png, copy);
    paths.push_back(copy.string());
  }
  FramePipeline pipeline(std::make_shared<const PathList>(paths), dir.path().string(), 2, 2, {},
                         true);
  // A guard against waiting for ever, not a time limit.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const auto stop = [&] { return std::chrono::steady_clock::now() > giveUp; };
  int held = 0;
  for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
    std::optional<PreparedFrame> first = pipeline.Take(row, 0, stop);
    ASSERT_TRUE(first) << row;
    ASSERT_TRUE(first->decoded) << row;
    ASSERT_EQ(first->frameCount, row == 0 ? 3 : 1) << row;
    if (!first->held.empty()) ++held;
    for (int k = 1; k < first->frameCount; ++k) {
      std::optional<PreparedFrame> later = pipeline.Take(row, k, stop);
      ASSERT_TRUE(later) << row << "/" << k;
      EXPECT_TRUE(later->HasPicture()) << row << "/" << k;
    }
  }
  EXPECT_EQ(held, 6);
}

// A TIFF's later pages become work before its first page is decoded. When
// that first page then fails, the file is a row that failed to load: the
// pages other workers took up are withdrawn (no temporary JPEG of them is
// left, nothing waits for them to be taken), and the rows after it come
// through as usual, whatever the window.
TEST(FramePipelineTest, PagesQueuedEarlyAreWithdrawnWhenTheFirstPageFails) {
  struct Case {
    const char* name;
    bool lastStrip;  // the damage is in the first page's last strip, else its first
    int window;
  };
  for (const Case& c :
       {Case{"first strip, window 1", false, 1}, Case{"first strip, window 6", false, 6},
        Case{"last strip, window 6", true, 6}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path tif = dir / "damaged.tif";
    {
      TIFF* t = TIFFOpen(tif.c_str(), "w");
      ASSERT_NE(t, nullptr);
      // Large first and third pages, so that the first fails late in the
      // last-strip case, while the small second is already prepared and
      // the third still in progress.
      for (int page = 0; page < 4; ++page) {
        const uint32_t w = page % 2 == 0 ? 1600 : 96;
        const uint32_t h = page % 2 == 0 ? 1200 : 64;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16u);
        std::vector<uint8_t> row(w);
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            row[x] = static_cast<uint8_t>((x * 37 + y * 11) ^ (x * y));
          }
          TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFWriteDirectory(t);
      }
      TIFFClose(t);
    }
    // The first page's strips lie between the header and its directory.
    // An undamaged copy ends the list: taking its pages keeps the pipeline
    // busy until what was in progress for the damaged rows is done.
    const fs::path good = dir / "good.tif";
    fs::copy_file(tif, good);
    std::string bytes = test::ReadFile(tif);
    uint32_t dir0 = 0;
    std::memcpy(&dir0, bytes.data() + 4, 4);
    ASSERT_GT(dir0, 8u + 64u);
    const size_t from = c.lastStrip ? dir0 - 24 : 8;
    for (size_t i = from; i < from + 24; ++i) bytes[i] = '\xFF';
    test::WriteFile(tif, bytes);

    std::vector<std::string> paths = {tif.string(), (test::SamplesDir() / "03-pages.tif").string(),
                                      tif.string(), (test::SamplesDir() / "01-photo.jpg").string(),
                                      good.string()};
    const fs::path temp = dir / "temp";
    fs::create_directory(temp);
    {
      FramePipeline pipeline(std::make_shared<const PathList>(paths), temp.string(), 3, c.window,
                             {});
      for (int row = 0; row < 5; ++row) {
        PreparedFrame first = pipeline.Take(row, 0);
        if (row == 0 || row == 2) {
          EXPECT_FALSE(first.decoded) << row;
          continue;
        }
        ASSERT_TRUE(first.decoded) << row;
        EXPECT_EQ(first.frameCount, row == 1 ? 3 : row == 3 ? 1 : 4);
        for (int k = 1; k < first.frameCount; ++k) {
          EXPECT_TRUE(fs::exists(pipeline.Take(row, k).tempPath));
        }
      }
    }
    for (int row : {0, 2}) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(fs::exists(temp / TempJpegName(row, k))) << row << " " << k;
      }
    }
  }
}

// A frame needing more than a worker's share of the budget (half the
// machine's memory) but less than the whole is prepared, whatever the
// worker count; only one needing more than the whole budget is refused,
// with the reason.
TEST(FramePipelineTest, OnlyAFrameAboveTheWholeBudgetIsRefused) {
  ScratchDir dir;
  WriteTiff(dir / "scan.tif", 1, 1600, 1200, 3);   // 5.8 MB decoded
  WriteTiff(dir / "pages.tif", 3, 1600, 1200, 3);  // the same, per page
  WriteTiff(dir / "huge.tif", 1, 6000, 6000, 1);   // 36 MB decoded
  const std::vector<std::string> paths = {(dir / "scan.tif").string(),
                                          (dir / "huge.tif").string(),
                                          (dir / "pages.tif").string(),
                                          (dir / "scan.tif").string(),
                                          (test::SamplesDir() / "02-ramp.png").string(),
                                          (dir / "scan.tif").string()};
  const Machine machine{16, 64 * kMiB};  // a budget of 32 MiB
  std::vector<std::string> reference;    // the frames' JPEGs with one worker
  for (int jobs : {1, 4, 16}) {
    SCOPED_TRACE(std::to_string(jobs) + " workers");
    const fs::path temp = dir / ("temp" + std::to_string(jobs));
    fs::create_directory(temp);
    FramePipeline pipeline(std::make_shared<const PathList>(paths), temp.string(), jobs,
                           2 * jobs + 2, {}, false, machine);
    EXPECT_EQ(pipeline.workers(), jobs);
    std::vector<std::string> jpegs;
    for (int row = 0; row < static_cast<int>(paths.size()); ++row) {
      const PreparedFrame first = pipeline.Take(row, 0);
      if (row == 1) {
        EXPECT_FALSE(first.decoded);
        EXPECT_EQ(first.loadError.rfind("over a limit: ", 0), 0u) << first.loadError;
        continue;
      }
      ASSERT_TRUE(first.decoded) << row << ": " << first.loadError;
      EXPECT_EQ(first.frameCount, row == 2 ? 3 : 1);
      jpegs.push_back(test::ReadFile(first.tempPath));
      for (int k = 1; k < first.frameCount; ++k) {
        jpegs.push_back(test::ReadFile(pipeline.Take(row, k).tempPath));
      }
    }
    for (const std::string& jpeg : jpegs) EXPECT_GT(jpeg.size(), 1000u);
    if (reference.empty()) {
      reference = jpegs;
    } else {
      EXPECT_TRUE(jpegs == reference) << "differs from one worker";
    }
  }
}

}  // namespace
}  // namespace tessaly
