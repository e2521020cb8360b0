// Typed errors of the engine's stages (the run, the writer, the stamps);
// the settings' own are in settings/errors.h, the decoders' in
// imaging/errors.h.
#pragma once

#include <stdexcept>
#include <string>

#include "settings/errors.h"

namespace tessaly {

// A failure writing an output: the file concerned and the cause.
class OutputError : public std::runtime_error {
 public:
  OutputError(std::string path, const std::string& cause)
      : std::runtime_error(cause), path_(std::move(path)) {}
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

}  // namespace tessaly
