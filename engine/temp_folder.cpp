#include "engine/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/pdf_output.h"

namespace tessaly {

std::string TempFolder::SystemRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

TempFolder::TempFolder(const std::string& root) {
  std::string base = root.empty() ? SystemRoot() : root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/tessaly-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and a name no one else holds.
  StopSignalsHeld held;
  if (!mkdtemp(buf.data())) {
    int e = errno;
    throw OutputError(base, std::string("cannot create a temporary folder: ") + std::strerror(e));
  }
  path_ = buf.data();
  listed_.Set(path_, CleanupKind::Folder);
}

TempFolder::~TempFolder() {
  listed_.Clear();
  // remove_all does not follow symbolic links found inside the folder.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempJpegName(int row, int frame) {
  if (frame == 0) return "ATemp" + std::to_string(row) + ".jpg";
  return "ATemp" + std::to_string(row) + "_" + std::to_string(frame) + ".jpg";
}

}  // namespace tessaly
