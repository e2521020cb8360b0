// The numbered names an output takes when its own is taken (pdf_output.h).
#include <string>

#include "engine/pdf/pdf_output.h"

namespace tessaly {

std::string NumberedOutputName(const std::string& path, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const std::string ext = ".pdf";
  const auto slash = path.find_last_of('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() >= nameStart + ext.size() &&
      path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
    return path.substr(0, path.size() - ext.size()) + suffix + ext;
  }
  return path + suffix;
}

}  // namespace tessaly
