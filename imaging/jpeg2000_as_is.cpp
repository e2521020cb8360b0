// Reading what a JPEG 2000 file states about its channels, and deciding
// from that whether it goes into a PDF as it is (jpeg2000_as_is.h).
#include "imaging/jpeg2000_as_is.h"

#include <cstring>

#include "imaging/internal.h"
#include "imaging/jp2_boxes.h"

namespace tessaly::imaging {

namespace {

// A component's Ssiz byte, or a palette column's bit depth byte: the
// depth less one, and the sign in the top bit.
Jpeg2000Component FromDepthByte(uint8_t b) {
  Jpeg2000Component c;
  c.depth = (b & 0x7F) + 1;
  c.isSigned = (b & 0x80) != 0;
  return c;
}

// The SIZ segment at the start of a codestream: size and components.
void ReadSiz(const uint8_t* p, size_t n, Jpeg2000Facts& out) {
  // SOC, SIZ marker, Lsiz, Rsiz, 8 words, Csiz, then 3 bytes a component.
  if (n < 42 || Be32(p) != 0xFF4FFF51u) return;
  const uint32_t xsiz = Be32(p + 8), ysiz = Be32(p + 12);
  const uint32_t xosiz = Be32(p + 16), yosiz = Be32(p + 20);
  const uint32_t csiz = Be16(p + 40);
  if (xsiz <= xosiz || ysiz <= yosiz || csiz == 0 || n < 42 + 3 * size_t{csiz}) return;
  out.width = xsiz - xosiz;
  out.height = ysiz - yosiz;
  out.components.clear();
  for (uint32_t c = 0; c < csiz; ++c) {
    const uint8_t* comp = p + 42 + 3 * c;
    Jpeg2000Component component = FromDepthByte(comp[0]);
    component.dx = comp[1];
    component.dy = comp[2];
    out.components.push_back(component);
  }
  out.codestream = true;
}

Jpeg2000Space ColourBoxSpace(const uint8_t* b, size_t n) {
  if (n >= 7 && b[0] == 1) {
    switch (Be32(b + 3)) {
      case 16:
        return Jpeg2000Space::Srgb;
      case 17:
        return Jpeg2000Space::Grey;
      case 18:
        return Jpeg2000Space::Sycc;
      default:
        return Jpeg2000Space::Enumerated;
    }
  }
  if (n >= 3 && b[0] == 2) return Jpeg2000Space::Icc;
  return Jpeg2000Space::Other;
}

void ReadPalette(const uint8_t* b, size_t n, Jpeg2000Facts& out) {
  out.palette = true;
  // Entries (2 bytes), columns (1), then each column's depth byte.
  if (n < 3 || n < 3 + size_t{b[2]}) return;
  for (size_t i = 0; i < b[2]; ++i) out.paletteColumns.push_back(FromDepthByte(b[3 + i]));
}

void ReadComponentMap(const uint8_t* b, size_t n, size_t columns, Jpeg2000Facts& out) {
  // Per channel: the component (2 bytes), 1 = through the palette, the column.
  const size_t entries = n / 4;
  bool through = n % 4 == 0 && entries > 0 && entries == columns;
  for (size_t i = 0; through && i < entries; ++i) {
    const uint8_t* e = b + 4 * i;
    through = Be16(e) == 0 && e[2] == 1 && e[3] == i;
  }
  out.mapsThroughPalette = through;
}

void ReadChannelDefinitions(const uint8_t* b, size_t n, Jpeg2000Facts& out) {
  out.channelDefinitions = true;
  // Count (2 bytes), then per channel its index, type (0 = colour) and
  // association (colour i + 1), 2 bytes each.
  if (n < 2) return;
  const size_t count = Be16(b);
  bool inOrder = count > 0 && n == 2 + 6 * count;
  for (size_t i = 0; inOrder && i < count; ++i) {
    const uint8_t* e = b + 2 + 6 * i;
    inOrder = Be16(e) == i && Be16(e + 2) == 0 && Be16(e + 4) == i + 1;
  }
  out.colourChannelsInOrder = inOrder;
}

}  // namespace

Jpeg2000Facts ReadJpeg2000Facts(ByteSpan in) {
  Jpeg2000Facts out;
  if (in.data == nullptr) return out;
  if (in.size >= 4 && Be32(in.data) == 0xFF4FFF51u) {
    ReadSiz(in.data, in.size, out);
    return out;
  }
  out.jp2 = true;
  bool codestreamSeen = false;
  bool spaceSeen = false;
  ByteSpan map;
  ForEachBox(in.data, in.size, [&](uint32_t type, const uint8_t* body, size_t size) {
    if (type == BoxType("jp2c") && !codestreamSeen) {
      codestreamSeen = true;
      ReadSiz(body, size, out);
    } else if (type == BoxType("jp2h")) {
      ForEachBox(body, size, [&](uint32_t inner, const uint8_t* b, size_t n) {
        if (inner == BoxType("colr") && !spaceSeen) {
          spaceSeen = true;
          out.space = ColourBoxSpace(b, n);
        } else if (inner == BoxType("pclr") && !out.palette) {
          ReadPalette(b, n, out);
        } else if (inner == BoxType("cmap") && !out.componentMap) {
          out.componentMap = true;
          map = ByteSpan{b, n};
        } else if (inner == BoxType("cdef") && !out.channelDefinitions) {
          ReadChannelDefinitions(b, n, out);
        }
      });
    }
  });
  // Checked once the palette is known, in whichever order the boxes come.
  if (out.componentMap) ReadComponentMap(map.data, map.size, out.paletteColumns.size(), out);
  return out;
}

Jpeg2000Verdict Jpeg2000AsIsVerdict(const Jpeg2000Facts& f) {
  auto no = [](const char* why) {
    Jpeg2000Verdict v;
    v.why = why;
    return v;
  };
  if (!f.codestream) return no("no codestream whose size and components read");
  if (f.jp2) {
    switch (f.space) {
      case Jpeg2000Space::None:
        return no("no colour box");
      case Jpeg2000Space::Sycc:
        // poppler shows the components as they are, unconverted.
        return no("sYCC, which readers show as RGB");
      case Jpeg2000Space::Enumerated:
      case Jpeg2000Space::Other:
        return no("a colour space the image cannot name");
      case Jpeg2000Space::Srgb:
      case Jpeg2000Space::Grey:
      case Jpeg2000Space::Icc:
        break;
    }
  }
  for (const Jpeg2000Component& c : f.components) {
    // poppler gives up on components of different sizes.
    if (c.dx != 1 || c.dy != 1) return no("subsampled components");
  }
  const std::vector<Jpeg2000Component>* channels = &f.components;
  if (f.palette) {
    if (f.components.size() != 1) return no("a palette over more than one component");
    if (!f.componentMap || !f.mapsThroughPalette) {
      return no("a component mapping other than each palette column in turn");
    }
    channels = &f.paletteColumns;
  } else if (f.componentMap) {
    return no("a component mapping without a palette");
  }
  // poppler does not read an opacity channel (SMaskInData) right.
  if (f.channelDefinitions && !f.colourChannelsInOrder) {
    return no("channel definitions other than colours in order (an opacity channel)");
  }
  if (channels->size() != 1 && channels->size() != 3) {
    return no("neither one nor three colour components");
  }
  const int depth = channels->front().depth;
  for (const Jpeg2000Component& c : *channels) {
    if (c.isSigned) return no("signed samples");
    if (c.depth != depth) return no("components of different depths");
  }
  // A reader takes fewer bits than 8 as if they were 8 (a 1-bit white is
  // shown as 1 of 255).
  if (depth < 8 || depth > 16) return no("a depth outside 8 to 16 bits");
  const int components = static_cast<int>(channels->size());
  if ((f.space == Jpeg2000Space::Srgb && components != 3) ||
      (f.space == Jpeg2000Space::Grey && components != 1)) {
    return no("a colour space of another number of components");
  }
  Jpeg2000Verdict v;
  v.layout = Jpeg2000Layout{f.width, f.height, components, depth};
  return v;
}

std::optional<Jpeg2000Layout> Jpeg2000AsIsLayout(ByteSpan in) {
  return Jpeg2000AsIsVerdict(ReadJpeg2000Facts(in)).layout;
}

}  // namespace tessaly::imaging
