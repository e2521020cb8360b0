// ICC colour profiles as image files carry them, checked before a PDF
// takes one as an ICCBased colour space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly::imaging {

// Profiles larger than this are not carried (a real one is a few KB to a
// few hundred KB; a file may claim anything).
inline constexpr size_t kMaxIccProfileBytes = 16u << 20;

// The colour components of the device space a profile describes: 1 (grey),
// 3 (RGB) or 4 (CMYK). 0 when the data is no profile the colour library
// can open, when its stated size disagrees with the data, or when its space
// is another one (Lab, a colour space of 2 or 5+ inks, ...).
int IccProfileComponents(const uint8_t* data, size_t size);
inline int IccProfileComponents(const std::vector<uint8_t>& profile) {
  return IccProfileComponents(profile.data(), profile.size());
}

}  // namespace tessaly::imaging
