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

#include "engine/pdf/document_writer.h"
#include "engine/run/run_host.h"
#include "engine/run/run_options.h"
#include "engine/stamps/stamps.h"
#include "imaging/frame.h"
#include "settings/conversion_settings.h"

namespace tessaly {

class PageSizeCatalog;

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
  int rowsConverted = 0;  // rows that got "成功"
  int rowsFailed = 0;     // rows that got "载入文件失败"
  int pagesWritten = 0;
  int framesSkipped = 0;        // frames without a temporary JPEG (no message)
  int framesFailed = 0;         // frames whose picture could not be coded or embedded (reported)
  int framesNotJpeg = 0;        // pages holding a picture a JPEG cannot hold, stored without loss
  int outputsDeclined = 0;      // separate files: overwrite answered No
  int outputsRefused = 0;       // existing outputs that are not regular files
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
