// Whether a JPEG 2000 file goes into a PDF whole, as JPXDecode data (PDF
// 1.5): what the file states that bears on it, read from its boxes and its
// codestream's SIZ segment, and the decision, a pure function of that.
//
// A reader of JPXDecode data takes the depth and, unless the image names a
// colour space, the colour from the file itself. The file goes in whole
// only when such a reader (poppler is the measure) shows the picture that
// decoding it here gives: grey or three colour components, one depth of 8
// to 16 bits (a reader narrows deeper samples to 8 bits as the decoder
// does, give or take one in rounding), unsigned, none subsampled, with or
// without a palette, no opacity channel, and a colour space the image can
// name: enumerated sRGB or grey, an ICC profile, or none (a bare
// codestream).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/decoder.h"

namespace tessaly::imaging {

// One component of a codestream, or one column of a palette.
struct Jpeg2000Component {
  int depth = 8;  // bits
  bool isSigned = false;
  uint32_t dx = 1, dy = 1;  // its sampling steps (1: every position)
};

// The first colour box (colr) of a JP2 file.
enum class Jpeg2000Space {
  None,        // none (always so for a bare codestream)
  Srgb,        // enumerated sRGB
  Grey,        // enumerated greyscale
  Sycc,        // enumerated sYCC
  Enumerated,  // another enumerated space (CMYK, CIELab, ...)
  Icc,         // a (restricted) ICC profile
  Other,       // another method, or a box too short to say
};

struct Jpeg2000Facts {
  bool jp2 = false;         // a JP2 file; else a bare codestream
  bool codestream = false;  // its codestream's SIZ segment reads
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Jpeg2000Component> components;  // the codestream's
  Jpeg2000Space space = Jpeg2000Space::None;
  // A palette box, its columns; and a component mapping box, and whether
  // it makes channel i of palette column i of component 0, one channel
  // for each column.
  bool palette = false;
  std::vector<Jpeg2000Component> paletteColumns;
  bool componentMap = false;
  bool mapsThroughPalette = false;
  // A channel definition box, and whether it defines every channel as the
  // colour it would be without the box (none opacity, none moved).
  bool channelDefinitions = false;
  bool colourChannelsInOrder = false;
};

// What a PDF image of the file as it is holds: the picture's size, its
// colour components (1 or 3) and their depth.
struct Jpeg2000Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  int components = 0;
  int depth = 8;
};

struct Jpeg2000Verdict {
  std::optional<Jpeg2000Layout> layout;  // set: the file goes in as it is
  const char* why = "";                  // otherwise, why not
};

// Reads what a JP2 file or a bare codestream states (see Jpeg2000Facts);
// bytes that are neither leave `codestream` false.
Jpeg2000Facts ReadJpeg2000Facts(ByteSpan in);

// Whether the file these facts describe goes in as it is.
Jpeg2000Verdict Jpeg2000AsIsVerdict(const Jpeg2000Facts& facts);

// The two together: the layout of a file that goes in as it is, else
// nullopt.
std::optional<Jpeg2000Layout> Jpeg2000AsIsLayout(ByteSpan in);

}  // namespace tessaly::imaging
