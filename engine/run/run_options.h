// How a conversion run goes beyond the settings: workers, the machine, the
// temporary folder, the page size the host resolved, limits and the output's
// options. What the run and its document IDs (document_id.h) both read.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/machine.h"
#include "engine/pdf/pdf_output.h"
#include "engine/stamps/stamps.h"
#include "imaging/frame.h"

namespace tessaly {

struct RunOptions {
  // Worker threads preparing frames ahead of the writer; 0 = one per core
  // the process may use (FramePipeline::DefaultJobs). Either way no more
  // than the machine's memory gives room (FramePipeline::JobsTheMemoryGives).
  int jobs = 0;
  // The machine whose cores and memory the run counts with; none = this
  // one (ThisMachine).
  std::optional<Machine> machine;
  // Frames prepared ahead of the writer at most; 0 = 2 * jobs + 6.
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
};

}  // namespace tessaly
