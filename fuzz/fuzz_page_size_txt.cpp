// PageSize.txt as a user may leave it: any bytes are written to the file,
// a catalogue is read from it, the page-size list is built and every row is
// resolved as a run would resolve it, and the catalogue is destroyed, which
// writes the file back; the written file is read once more.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/run/conversion_run.h"
#include "engine/run/page_geometry.h"
#include "fuzz/fuzz_common.h"
#include "settings/page_size_catalog.h"

namespace {

const std::string& CatalogPath() {
  static const std::string path = tessaly::fuzz::PrivateScratchPath("PageSize.txt");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const std::string& path = CatalogPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  {
    PageSizeCatalog catalog(path);
    const std::vector<std::string> rows = PageSizeListRows(catalog);
    if (rows.size() != static_cast<size_t>(catalog.GetCount()) + 1) std::abort();
    // A few rows: each resolution reads (and writes back) the file again.
    for (size_t row = 1; row < rows.size(); ++row) {
      if (row > 4 && row + 1 != rows.size()) continue;
      ConversionSettings s;
      s.pageSizeIndex = static_cast<int>(row);
      s.landscape = static_cast<int>(row % 2);
      try {
        const std::optional<PageSize> page = ResolvePageSize(s, rows[row], path);
        if (page) ValidateGeometry(s, page);
      } catch (const SettingsError&) {
      }
    }
  }
  // What the catalogue wrote back is read again.
  {
    PageSizeCatalog again(path);
    if (again.GetCount() <= 0) std::abort();
  }
  unlink(path.c_str());
  return 0;
}
