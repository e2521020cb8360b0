// The box structure of JP2 files: a box's four-letter type as a number,
// and a walk over a sequence of boxes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/internal.h"

namespace tessaly::imaging {

constexpr uint32_t BoxType(const char (&name)[5]) {
  return (uint32_t{static_cast<uint8_t>(name[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(name[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(name[2])} << 8) | uint32_t{static_cast<uint8_t>(name[3])};
}

// Calls visit(type, body, bodySize) for each box of a JP2 box sequence,
// stopping at the first box whose length does not fit.
template <typename Visit>
void ForEachBox(const uint8_t* p, size_t n, Visit visit) {
  while (n >= 8) {
    uint64_t length = Be32(p);
    const uint32_t type = Be32(p + 4);
    size_t header = 8;
    if (length == 1) {  // a 64-bit length follows
      if (n < 16) return;
      length = (uint64_t{Be32(p + 8)} << 32) | Be32(p + 12);
      header = 16;
    } else if (length == 0) {  // up to the end
      length = n;
    }
    if (length < header || length > n) return;
    visit(type, p + header, static_cast<size_t>(length) - header);
    p += static_cast<size_t>(length);
    n -= static_cast<size_t>(length);
  }
}

}  // namespace tessaly::imaging
