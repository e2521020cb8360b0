#include "imaging/icc.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "base/program_module.h"
#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

using ComponentsFunction = int (*)(const uint8_t* data, size_t size);

// The profile reader in the module libtessaly_icc.so (icc_lcms.cpp), loaded
// once (LoadProgramModule); throws when it cannot be loaded.
ComponentsFunction ProfileReader() {
  static std::once_flag once;
  static ComponentsFunction reader = nullptr;
  static std::string problem;
  std::call_once(once, [] {
    reader = reinterpret_cast<ComponentsFunction>(
        LoadProgramModule(TESSALY_ICC_MODULE, "TessalyIccProfileComponents", problem));
  });
  if (reader == nullptr)
    throw std::runtime_error("the colour profile reader is missing: " + problem);
  return reader;
}

}  // namespace

int IccProfileComponents(const uint8_t* data, size_t size) {
  // The header is 128 bytes and a tag count; its first word is the size.
  if (data == nullptr || size < 132 || size > kMaxIccProfileBytes) return 0;
  if (Be32(data) != size) return 0;
  return ProfileReader()(data, size);
}

}  // namespace tessaly::imaging
