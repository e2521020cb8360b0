/*
 * Fixed format names and frame wording for error messages; frame indices count from 0 in code and
 * from 1 in text.
 */
#include "imaging/errors.h"

#include <string>

namespace tessaly::imaging {

const char* FormatName(Format f) {
  switch (f) {
    case Format::Bmp:
      return "BMP";
    case Format::Jpeg:
      return "JPEG";
    case Format::Png:
      return "PNG";
    case Format::Tiff:
      return "TIFF";
    case Format::Gif:
      return "GIF";
    case Format::Pcx:
      return "PCX";
    case Format::Pnm:
      return "PNM";
    case Format::Jpeg2000:
      return "JPEG 2000";
    case Format::WebP:
      return "WebP";
    // Without a default label, compilers that check enum switches can report a Format added but
    // not named here.
    case Format::Unknown:
      break;
  }
  return "unknown";
}

std::string FrameOfText(int frame, int frameCount) {
  return "frame " + std::to_string(frame + 1) + " of " + std::to_string(frameCount);
}

}  // namespace tessaly::imaging
