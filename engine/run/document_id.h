// Document IDs of reproducible output: derived from everything that decides
// a file's content (the settings, the run options that change the output,
// the moment the stamps and the creation date show, and each image's file
// name and bytes), never from the clock or chance. The output's path and the
// passwords take no part: the same images converted in another folder give
// the same file, and the ID says nothing of a password.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/run/page_geometry.h"
#include "engine/run/path_list.h"
#include "engine/run/run_options.h"
#include "engine/stamps/stamps.h"
#include "settings/conversion_settings.h"

namespace tessaly {

// SHA-256 over what decides the run's output. `paths` are the images in
// list order; an image that cannot be read counts by its name alone. The
// settings count as their field table rows say (FieldDigest); any new run
// option that changes the output belongs in here.
std::string ReproducibleRunDigest(const ConversionSettings& settings, const RunOptions& options,
                                  const std::optional<PageSize>& fixedPage, const LocalTime& now,
                                  const PathList& paths);

// The 16-byte ID of one output of the run: `which` names it ("single", or
// row and frame in separate-files mode).
std::string ReproducibleDocumentId(const std::string& runDigest, const std::string& which);

}  // namespace tessaly
