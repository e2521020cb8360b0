/*
 * Gives each format its display name as a string literal, which callers must not free.
 */
#include "imaging/errors.h"

namespace tessaly::imaging {

const char* FormatName(Format f) {
  switch (f) {
    case Format::Bmp: return "BMP";
    case Format::Jpeg: return "JPEG";
    case Format::Png: return "PNG";
    case Format::Tiff: return "TIFF";
    case Format::Gif: return "GIF";
    case Format::Pcx: return "PCX";
    case Format::Pnm: return "PNM";
    case Format::Jpeg2000: return "JPEG 2000";
    case Format::WebP: return "WebP";
    // Leaves the switch for the return below, as a value outside the enumeration does.
    case Format::Unknown: break;
  }
  return "unknown";
}

}  // namespace tessaly::imaging
