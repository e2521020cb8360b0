// The conversion run at engine level: a host that records every event, the
// fixture that runs a list with it, and multi-page TIFFs made with libtiff.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/frame_pipeline.h"
#include "engine/run/messages.h"
#include "engine/run/temp_folder.h"
#include "tests/cli/pdf_readers.h"
#include "tests/support/test_support.h"

namespace tessaly::run_test {

namespace fs = std::filesystem;
using test::ScratchDir;

// Stands in for the user interface: the run reads its rows here, reports here and polls for
// cancelling, while a test scripts the answers and hooks the callbacks. A row keeps just its
// latest text in statuses, whereas events keep repeated ones too, so order and repetition are
// checked on events.
class FakeHost : public RunHost {
 public:
  std::vector<std::string> rows;
  std::map<int, std::string> statuses;  // row -> text
  std::vector<std::string> events;      // everything, in order
  std::vector<RunNotice> notices;
  bool overwriteAnswer = false;
  bool closingAnswer = false;
  std::vector<std::string> shown;
  std::function<void(const RunProgress&)> onProgress;
  std::function<void(int)> onStatus;
  // Negative turns cancelling off; 0 would cancel at the first poll.
  int cancelAfterFrames = -1;
  int framesSeen = 0;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::string RowPath(int row) const override { return rows.at(static_cast<size_t>(row)); }
  void SetRowStatus(int row, RowStatus status) override {
    // Recorded before the hook runs, so a hook that throws still leaves its status behind.
    statuses[row] = messages::StatusText(status);
    events.push_back("status " + std::to_string(row) + " " + statuses[row]);
    if (onStatus) onStatus(row);
  }
  bool Ask(const RunQuestion& q) override {
    events.push_back("ask " + messages::QuestionText(q));
    const bool replace = q.kind == QuestionKind::Overwrite || q.kind == QuestionKind::ReplaceNonPdf;
    return replace ? overwriteAnswer : closingAnswer;
  }
  void Notify(const RunNotice& n) override {
    notices.push_back(n);
    events.push_back("notice " + messages::NoticeText(n));
  }
  void ShowOutput(const std::string& folder) override { shown.push_back(folder); }
  void OnProgress(const RunProgress& p) override {
    // Rows that fail report progress too, so they also count towards cancelAfterFrames.
    ++framesSeen;
    if (onProgress) onProgress(p);
  }
  bool IsCancelled() override { return cancelAfterFrames >= 0 && framesSeen >= cancelAfterFrames; }
};

class ConversionRunTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Initialised from dir, so it has to stay declared after it.
  fs::path tmp = dir / "tmp";
  ConversionSettings settings;
  RunOptions options;

  void SetUp() override {
    fs::create_directories(tmp);
    options.tempRoot = tmp.string();
    options.jobs = 2;
    // A fixed date keeps the PDFs of separate runs comparable byte by byte.
    options.output.fixedCreationDate = "D:20090305090700Z";
  }

  std::string Sample(const std::string& name, const std::string& as) {
    // Overwriting lets a test that loops copy the same sample again; a folder named in `as` must
    // exist already.
    fs::copy_file(test::SamplesDir() / name, dir / as, fs::copy_options::overwrite_existing);
    return (dir / as).string();
  }

  bool TempRootEmpty() const { return fs::is_empty(tmp); }
};

// An LZW TIFF of `pages` pages of width x height pixels (1 grey or 3 RGB
// samples), a pattern that differs from page to page.
inline void WriteTiff(const fs::path& path, int pages, uint32_t width, uint32_t height,
                      int samples) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  // A failed ASSERT leaves just this function; the calling test goes on.
  ASSERT_NE(t, nullptr);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64u);
    std::vector<uint8_t> row(size_t{width} * static_cast<size_t>(samples));
    for (uint32_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < row.size(); ++x) {
        // Wraps at 256. Page 1, x 16, y 8 gives (2 + 1) * 16 + 40 = 88; x counts samples, not
        // pixels.
        row[x] = static_cast<uint8_t>((x / 8 + y / 8) * 16 + static_cast<size_t>(page) * 40);
      }
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    // Ends this page and starts an empty directory, which is why the tags are set again inside the
    // loop.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

constexpr uint64_t kMiB = 1ull << 20;

// The 64-bit type matters: 24 * kGiB is 25769803776, past 32 bits.
constexpr uint64_t kGiB = 1ull << 30;

}  // namespace tessaly::run_test
