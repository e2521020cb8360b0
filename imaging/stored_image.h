// A picture stored in a file in one of the codings an image stream of a PDF
// takes as it is: the description the PDF writer needs to embed the file's
// bytes unchanged (size, colour, depth, filter and its parameters).
#pragma once

#include <cstdint>
#include <vector>

namespace tessaly::imaging {

enum class StoredCoding {
  Dct,      // a JPEG file, whole
  Flate,    // a zlib stream
  CcittG4,  // CCITT group 4 (T.6) data, 0 = white, no byte alignment
  Jpx,      // a JPEG 2000 file (JP2) or codestream (J2K), whole (PDF 1.5)
};

enum class StoredColour { Gray, Rgb, Cmyk, Indexed };

// Which way a frame took in a lossless run.
enum class LosslessPath {
  JpegAsIs,      // the input JPEG, byte for byte
  PngDataAsIs,   // the input PNG's image data (its zlib stream), byte for byte
  Jpeg2000AsIs,  // the input JPEG 2000 file, byte for byte
  TiffG4AsIs,    // a TIFF page's CCITT group 4 strip, byte for byte
  Encoded,       // decoded and coded again without loss
};

struct StoredImage {
  LosslessPath path = LosslessPath::Encoded;
  StoredCoding coding = StoredCoding::Flate;
  StoredColour colour = StoredColour::Rgb;
  uint32_t width = 0;
  uint32_t height = 0;
  // Jpx: the depth the data states (8 to 16), which the image leaves to it.
  int bitsPerComponent = 8;
  // Flate data whose rows each start with a PNG filter-type byte.
  bool pngPredictors = false;
  // CMYK stored inverted (0 = full ink), as Adobe's JPEGs store it.
  bool invertedCmyk = false;
  // The stored picture is shown turned clockwise by this many degrees (0,
  // 90, 180 or 270): a JPEG used as it is whose EXIF orientation turns it.
  // width and height are those of the stored picture.
  int rotation = 0;
  // Indexed: the colours as RGB triplets, index 0 first (at most 256).
  std::vector<uint8_t> palette;
  // The ICC profile of the colours (of the palette's, for Indexed), as the
  // file stores it; empty: none.
  std::vector<uint8_t> iccProfile;

  // Components per pixel as the data holds them (an index counts as one).
  int components() const {
    switch (colour) {
      case StoredColour::Gray:
      case StoredColour::Indexed:
        return 1;
      case StoredColour::Rgb:
        return 3;
      case StoredColour::Cmyk:
        return 4;
    }
    return 1;
  }
};

}  // namespace tessaly::imaging
