// Fonts for the stamps: finding font files through fontconfig.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/stamps/text_encoding.h"

namespace tessaly {

struct FontFace {
  std::string path;
  int index = 0;       // face within a collection
  std::string family;  // as fontconfig names it
};

// The regular face of Arial, or else of the metric-compatible Liberation
// Sans; nothing when neither is installed as a TrueType file.
std::optional<FontFace> FindArialFace();

// Scalable faces with TrueType or CFF outlines, best match first, for text holding `chars`
// (controls are ignored). Faces that cover only part of it are included.
std::vector<FontFace> FindFacesFor(const std::u32string& chars);

}  // namespace tessaly
