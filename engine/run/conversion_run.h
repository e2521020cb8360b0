// The conversion run: the rows of the work list become one PDF
// (ConvertToSingleFile) or one PDF per image and frame
// (ConvertToSeparateFiles). The run talks to its host only through RunHost.
//
// Every output file holds at least one page: an output that would get none
// is not written (a file already there is left alone) and the host is told.
// With encryption on, every output is encrypted, in either mode. In
// separate-files mode a run never replaces a file it wrote itself: a later
// output of the same name takes the first free "name (2).pdf", "name (3).pdf".
//
// Temporary JPEGs keep their names ("ATemp%d.jpg", "ATemp%d_%d.jpg") but
// live in a private folder the run creates (mode 0700, random name) inside
// $TMPDIR, removed with its contents on every path. Each output is written
// to a temporary file beside it and moved into place when complete, so an
// encrypted run needs no intermediate file and a failed run leaves nothing
// under an output name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/machine.h"
#include "engine/pdf/pdf_output.h"
#include "engine/run/run_host.h"
#include "engine/stamps/stamps.h"
#include "imaging/frame.h"
#include "settings/conversion_settings.h"

namespace tessaly {

class PageSizeCatalog;

struct RunOptions {
  // Worker threads preparing frames ahead of the writer; 0 = one per core
  // the process may use (FramePipeline::DefaultJobs). Either way no more
  // than the machine's memory gives room (FramePipeline::JobsTheMemoryGives).
  int jobs = 0;
  // The machine whose cores and memory the run counts with; none = this
  // one (ThisMachine).
  std::optional<Machine> machine;
  // Frames prepared ahead of the writer at most; 0 = 2 * jobs + 2.
  int framesInFlight = 0;
  // Where the private temporary folder goes; empty = $TMPDIR, else /tmp.
  std::string tempRoot;
  // The text of the page-size list row `pageSizeIndex`, as the host shows
  // it. Empty: the run takes that row from a fresh catalogue.
  std::string pageSizeRowText;
  // A page size of the host's own (width, height in millimetres), used
  // instead of page-size row `pageSizeIndex` (the host's "WxH" sizes).
  std::optional<std::pair<double, double>> customPageSizeMm;
  // PageSize.txt to read; empty = the default location.
  std::string catalogPath;
  // Each picture takes its size from the resolution its file states (72
  // pixels per inch when it states none) instead of one page unit per
  // pixel: a page sized from its image, and a picture placed at its natural
  // size or times the scale factor, come out at the picture's printed size.
  bool dpiFromImage = false;
  // Deterministic output (fixed creation date and document ID).
  OutputOptions output;
  // Reproducible output: each document's ID derives from the settings, the
  // run options and the images (see ReproducibleRunDigest) instead of being
  // random, so that the same run gives the same bytes when the creation
  // date (output.fixedCreationDate) and the clock are fixed too.
  bool reproducible = false;
  // The clock the stamps read; null = the system clock.
  const Clock* clock = nullptr;
  imaging::Limits limits;
  // Lossless pages: a JPEG that shows the same picture is embedded as it
  // is, every other frame without loss (imaging/lossless.h), instead of
  // every frame as a quality-99 JPEG.
  bool lossless = false;
};

enum class RunOutcome {
  Completed,   // the run went through (some rows or frames may have failed)
  Declined,    // single-file: the existing output was not to be replaced
  Refused,     // a setting (or the existing output) made the run refuse to start
  Failed,      // ended early by an error; the host has been told
  Cancelled,   // the host asked to stop
  NotStarted,  // outputType is neither 0 nor 1
};

struct RunResult {
  RunOutcome outcome = RunOutcome::NotStarted;
  int rowsConverted = 0;    // rows that got "成功"
  int rowsFailed = 0;       // rows that got "载入文件失败"
  int pagesWritten = 0;
  int framesSkipped = 0;    // frames without a temporary JPEG (no message)
  int framesFailed = 0;     // frames whose picture could not be coded or embedded (reported)
  int framesNotJpeg = 0;    // pages holding a picture a JPEG cannot hold, stored without loss
  int outputsDeclined = 0;  // separate files: overwrite answered No
  int outputsRefused = 0;   // existing outputs that are not regular files
  int outputsWithoutPages = 0;  // outputs not written for want of a page (NoPageWritten)
  std::vector<std::string> outputs;  // files written, in order
  std::string error;                 // Failed / Refused: what the host was told
  // Refused before the run started by the page setup or page size (checked
  // first, before anything else): the ConversionSettings field at fault.
  std::string refusedSetting;
};

// The page-size list as the main window shows it: row 0 "使用图像大小",
// then every catalogue entry's display text.
std::vector<std::string> PageSizeListRows(const PageSizeCatalog& catalog);

// The output file `prefix` + `base` + `tail` with its file name (what
// follows the last '/') at most `nameMax` bytes: `base` is cut short, at a
// UTF-8 character boundary, as far as needed; the prefix and the tail (frame
// suffix, number, ".pdf") stay whole.
std::string FitOutputName(const std::string& prefix, const std::string& base,
                          const std::string& tail, size_t nameMax);

class ConversionRun {
 public:
  ConversionRun(RunHost& host, const ConversionSettings& settings, RunOptions options = {});

  // Runs the mode of settings.outputType (0 single file, 1 separate files);
  // any other value does nothing.
  RunResult OnConvert();
  RunResult ConvertToSingleFile();
  RunResult ConvertToSeparateFiles();

  // Run state: the stamps read the first two.
  const std::string& currentFileName() const { return state_.currentFileName; }
  int pageNumber() const { return state_.pageNumber; }

 private:
  RunHost& host_;
  const ConversionSettings& settings_;
  RunOptions options_;
  RunState state_;
};

}  // namespace tessaly
