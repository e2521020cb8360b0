// The names the run shows and writes under: the page-size list's rows and
// output file names cut to fit (conversion_run.h).
#include <string>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/messages.h"
#include "settings/page_size_catalog.h"

namespace tessaly {

std::vector<std::string> PageSizeListRows(const PageSizeCatalog& catalog) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<size_t>(catalog.GetCount()) + 1);
  rows.emplace_back(messages::kPageSizeFromImage);
  for (int i = 0; i < catalog.GetCount(); ++i) rows.push_back(catalog.GetAt(i).GetDisplayText());
  return rows;
}

std::string FitOutputName(const std::string& prefix, const std::string& base,
                          const std::string& tail, size_t nameMax) {
  const auto slash = prefix.find_last_of('/');
  const size_t head = slash == std::string::npos ? prefix.size() : prefix.size() - slash - 1;
  const size_t fixed = head + tail.size();
  const size_t room = nameMax > fixed ? nameMax - fixed : 0;
  if (base.size() <= room) return prefix + base + tail;
  // Back to the first byte of the character that does not fit whole.
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return prefix + base.substr(0, cut) + tail;
}

}  // namespace tessaly
