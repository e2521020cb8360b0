// Whether a JPEG 2000 file goes into a PDF whole: the decision over what a
// file states (a table), and the reading of those statements from boxes
// made here byte by byte.
#include "imaging/jpeg2000_as_is.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// A component's dx and dy are its sampling steps: 1 x 1 means a sample for each pixel, 2 x 2 a
// sample for each block of four. The defaults give the unsigned, full-resolution component that
// most rows start from.
Jpeg2000Component Comp(int depth, uint32_t dx = 1, uint32_t dy = 1, bool isSigned = false) {
  Jpeg2000Component c;
  c.depth = depth;
  c.dx = dx;
  c.dy = dy;
  c.isSigned = isSigned;
  return c;
}

// A JP2 file of 64 x 32 sRGB pixels, 8 bits.
Jpeg2000Facts Colour() {
  // This baseline is itself accepted (the first row of the table), so when a row changes one fact
  // and is refused, that fact is the cause.
  Jpeg2000Facts f;
  f.jp2 = true;
  f.codestream = true;
  f.width = 64;
  f.height = 32;
  f.components = {Comp(8), Comp(8), Comp(8)};
  f.space = Jpeg2000Space::Srgb;
  return f;
}

// One 8-bit index component whose values select rows of the given columns. The space stays sRGB
// from Colour(), so a one-column palette has to set Grey itself.
Jpeg2000Facts Palette(std::vector<Jpeg2000Component> columns) {
  Jpeg2000Facts f = Colour();
  f.components = {Comp(8)};
  f.palette = true;
  f.paletteColumns = std::move(columns);
  f.componentMap = true;
  f.mapsThroughPalette = true;
  return f;
}

TEST(Jpeg2000AsIsVerdict, TakesWhatAReaderShowsAsTheDecoderDoes) {
  struct Case {
    const char* name;
    std::function<void(Jpeg2000Facts&)> change;
    // For a palette file the expected count is the number of columns, not the single index
    // component.
    int components;  // 0: decoded instead
    // Likewise the depth of the palette entries, not of the indices. Rows that expect 0 components
    // don't use it.
    int depth;
  } cases[] = {
      {"sRGB, 8 bits", [](Jpeg2000Facts&) {}, 3, 8},
      {"grey, 8 bits",
       [](Jpeg2000Facts& f) { f.components = {Comp(8)}, f.space = Jpeg2000Space::Grey; }, 1, 8},
      {"ICC profile", [](Jpeg2000Facts& f) { f.space = Jpeg2000Space::Icc; }, 3, 8},
      {"bare codestream", [](Jpeg2000Facts& f) { f.jp2 = false, f.space = Jpeg2000Space::None; }, 3,
       8},
      {"9 bits",
       [](Jpeg2000Facts& f) {
         f.components = {Comp(9), Comp(9), Comp(9)};
       },
       3, 9},
      {"12 bits",
       [](Jpeg2000Facts& f) {
         f.components = {Comp(12), Comp(12), Comp(12)};
       },
       3, 12},
      {"16-bit grey codestream",
       [](Jpeg2000Facts& f) {
         // A bare codestream has no boxes to state a colour space, so None is accepted here and
         // the component count decides. The same None in a JP2 file is refused further down.
         f.jp2 = false, f.space = Jpeg2000Space::None, f.components = {Comp(16)};
       },
       1, 16},
      {"17 bits",
       [](Jpeg2000Facts& f) {
         // One bit past the deepest accepted row, 16; the 7-bit row below sits one under the
         // shallowest, 8.
         f.components = {Comp(17), Comp(17), Comp(17)};
       },
       0, 0},
      {"7 bits",
       [](Jpeg2000Facts& f) {
         f.components = {Comp(7), Comp(7), Comp(7)};
       },
       0, 0},
      {"1-bit grey",
       [](Jpeg2000Facts& f) { f.components = {Comp(1)}, f.space = Jpeg2000Space::Grey; }, 0, 0},
      {"depths differ",
       [](Jpeg2000Facts& f) {
         // A layout carries a single depth, which could not describe 12, 12 and 8 together.
         f.components = {Comp(12), Comp(12), Comp(8)};
       },
       0, 0},
      {"signed",
       [](Jpeg2000Facts& f) {
         // One signed component among three is enough for a refusal.
         f.components = {Comp(8, 1, 1, true), Comp(8), Comp(8)};
       },
       0, 0},
      {"4:2:0",
       [](Jpeg2000Facts& f) {
         f.components = {Comp(8), Comp(8, 2, 2), Comp(8, 2, 2)};
       },
       0, 0},
      {"4:2:2",
       [](Jpeg2000Facts& f) {
         // Halved across only; a step other than 1 in one direction already refuses the file.
         f.components = {Comp(8), Comp(8, 2, 1), Comp(8, 2, 1)};
       },
       0, 0},
      {"sYCC", [](Jpeg2000Facts& f) { f.space = Jpeg2000Space::Sycc; }, 0, 0},
      {"CMYK",
       [](Jpeg2000Facts& f) {
         f.components.push_back(Comp(8)), f.space = Jpeg2000Space::Enumerated;
       },
       0, 0},
      {"another method", [](Jpeg2000Facts& f) { f.space = Jpeg2000Space::Other; }, 0, 0},
      {"JP2 without a colour box", [](Jpeg2000Facts& f) { f.space = Jpeg2000Space::None; }, 0, 0},
      {"grey box over colour", [](Jpeg2000Facts& f) { f.space = Jpeg2000Space::Grey; }, 0, 0},
      {"no codestream", [](Jpeg2000Facts& f) { f.codestream = false; }, 0, 0},
      {"unmarked alpha (4 components)", [](Jpeg2000Facts& f) { f.components.push_back(Comp(8)); },
       0, 0},
      {"grey and alpha",
       [](Jpeg2000Facts& f) {
         f.components = {Comp(8), Comp(8)}, f.space = Jpeg2000Space::Grey;
       },
       0, 0},
      {"channels defined as colours in order",
       [](Jpeg2000Facts& f) { f.channelDefinitions = true, f.colourChannelsInOrder = true; }, 3, 8},
      {"an opacity channel defined",
       [](Jpeg2000Facts& f) { f.components.push_back(Comp(8)), f.channelDefinitions = true; }, 0,
       0},
      {"colours defined out of order", [](Jpeg2000Facts& f) { f.channelDefinitions = true; }, 0, 0},
      {"RGB palette",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8), Comp(8), Comp(8)});
       },
       3, 8},
      {"RGB palette over 4-bit indices",
       [](Jpeg2000Facts& f) {
         // The palette has to be assigned first, since it replaces the whole of f and would
         // overwrite the 4-bit index. The expected depth stays 8, that of the entries.
         f = Palette({Comp(8), Comp(8), Comp(8)}), f.components = {Comp(4)};
       },
       3, 8},
      {"16-bit palette",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(16), Comp(16), Comp(16)});
       },
       3, 16},
      {"grey palette",
       [](Jpeg2000Facts& f) { f = Palette({Comp(8)}), f.space = Jpeg2000Space::Grey; }, 1, 8},
      {"palette of 4-bit entries",
       [](Jpeg2000Facts& f) {
         // Narrow indices pass above, but narrow entries do not: the entries are the samples that
         // would be shown.
         f = Palette({Comp(4), Comp(4), Comp(4)});
       },
       0, 0},
      {"palette of signed entries",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8, 1, 1, true), Comp(8), Comp(8)});
       },
       0, 0},
      {"palette with an opacity column",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8), Comp(8), Comp(8), Comp(8)});
       },
       0, 0},
      {"palette without a mapping",
       [](Jpeg2000Facts& f) {
         // mapsThroughPalette stays true here, so the missing mapping box alone has to cause the
         // refusal.
         f = Palette({Comp(8), Comp(8), Comp(8)}), f.componentMap = false;
       },
       0, 0},
      {"palette mapped otherwise",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8), Comp(8), Comp(8)}), f.mapsThroughPalette = false;
       },
       0, 0},
      {"palette over three components",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8), Comp(8), Comp(8)}), f.components = {Comp(8), Comp(8), Comp(8)};
       },
       0, 0},
      {"palette under a subsampled index",
       [](Jpeg2000Facts& f) {
         f = Palette({Comp(8), Comp(8), Comp(8)}), f.components = {Comp(8, 2, 2)};
       },
       0, 0},
      {"mapping without a palette", [](Jpeg2000Facts& f) { f.componentMap = true; }, 0, 0},
  };
  for (const Case& c : cases) {
    // Fresh facts for each row, so that one row's change cannot leak into the next.
    Jpeg2000Facts facts = Colour();
    c.change(facts);
    const Jpeg2000Verdict v = Jpeg2000AsIsVerdict(facts);
    if (c.components == 0) {
      EXPECT_FALSE(v.layout) << c.name;
      // A refusal has to give a reason. The std::string makes this a comparison of text, where two
      // plain C strings would be compared by address.
      EXPECT_NE(std::string(v.why), "") << c.name;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the layout. A failure here
    // ends the test, and the remaining rows do not run.
    ASSERT_TRUE(v.layout) << c.name << ": " << v.why;
    EXPECT_EQ(v.layout->components, c.components) << c.name;
    EXPECT_EQ(v.layout->depth, c.depth) << c.name;
    EXPECT_EQ(v.layout->width, facts.width) << c.name;
    EXPECT_EQ(v.layout->height, facts.height) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Reading the facts

void Put32(Bytes& b, uint32_t v) {
  // Big-endian, as the format's numbers are: 100 becomes 00 00 00 64. The shift count must be
  // signed, or s >= 0 would hold forever.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// The length counts the 8 bytes of its own header, so a 7-byte body gives 15. The array parameter
// takes a four-character literal with its terminator, and type + 4 leaves the terminator out.
Bytes Box(const char (&type)[5], const Bytes& body) {
  Bytes b;
  b.reserve(8 + body.size());
  Put32(b, static_cast<uint32_t>(8 + body.size()));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The start of a codestream: SOC and a SIZ segment of 100 x 50 (at an
// offset of 4 x 2) with a component of each Ssiz byte, steps 1 x 1 unless
// given.
Bytes Siz(const std::vector<uint8_t>& ssiz, uint8_t dx = 1, uint8_t dy = 1) {
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
  // The segment length counts its own two bytes but not the marker: 38 fixed bytes and 3 for each
  // component, so 47 for three.
  Put16(b, static_cast<uint32_t>(38 + 3 * ssiz.size()));
  Put16(b, 0);  // Rsiz
  // Image extent, image offset, tile size, tile offset. The extent is measured from the grid's
  // origin, so the width is 104 - 4 = 100 and the height 52 - 2 = 50; a reader that ignored the
  // offset would report 104 x 52.
  for (uint32_t v : {104u, 52u, 4u, 2u, 104u, 52u, 0u, 0u}) Put32(b, v);
  Put16(b, static_cast<uint32_t>(ssiz.size()));
  for (size_t i = 0; i < ssiz.size(); ++i) {
    b.push_back(ssiz[i]);
    // The first component keeps full resolution; the given steps apply to those after it, as with
    // subsampled chroma.
    b.push_back(i == 0 ? 1 : dx);
    b.push_back(i == 0 ? 1 : dy);
  }
  return b;
}

// Body of a colour box with method 1: method, precedence and approximation bytes, then a four-byte
// code. The tests use 16 for sRGB, 17 for grey, 18 for sYCC and 12 for a space outside those.
Bytes Enumerated(uint32_t space) {
  Bytes b = {1, 0, 0};
  Put32(b, space);
  return b;
}

// Signature, file type, header boxes, then the codestream. The type "jP  " needs both trailing
// spaces to make four characters.
Bytes Jp2(const Bytes& header, const Bytes& codestream) {
  return Cat({Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0}),
              Box("jp2h", header), Box("jp2c", codestream)});
}

// The span borrows the bytes, and callers pass temporaries that are gone before the result is
// checked, so the facts must hold their own copies.
Jpeg2000Facts Read(const Bytes& b) { return ReadJpeg2000Facts(ByteSpan{b.data(), b.size()}); }

TEST(Jpeg2000Facts, ReadFromTheCodestreamAndTheHeaderBoxes) {
  // The top bit of an Ssiz byte is the sign and the low seven are the depth less one: 0x8B is
  // signed with 11 + 1 = 12 bits, 0x0B the same depth unsigned.
  const Jpeg2000Facts bare = Read(Siz({0x8B, 0x0B, 0x0B}, 2, 1));
  EXPECT_FALSE(bare.jp2);
  ASSERT_TRUE(bare.codestream);
  EXPECT_EQ(bare.width, 100u);
  EXPECT_EQ(bare.height, 50u);
  ASSERT_EQ(bare.components.size(), 3u);
  EXPECT_EQ(bare.components[0].depth, 12);
  EXPECT_TRUE(bare.components[0].isSigned);
  EXPECT_FALSE(bare.components[1].isSigned);
  EXPECT_EQ(bare.components[1].dx, 2u);
  EXPECT_EQ(bare.components[1].dy, 1u);

  const Jpeg2000Facts grey = Read(Jp2(Box("colr", Enumerated(17)), Siz({0x0F})));
  EXPECT_TRUE(grey.jp2);
  EXPECT_TRUE(grey.codestream);
  EXPECT_EQ(grey.space, Jpeg2000Space::Grey);
  ASSERT_TRUE(Jpeg2000AsIsVerdict(grey).layout);
  EXPECT_EQ(Jpeg2000AsIsVerdict(grey).layout->depth, 16);

  // The first colour box counts; a profile (method 2) or another method.
  EXPECT_EQ(
      Read(Jp2(Cat({Box("colr", Enumerated(18)), Box("colr", Enumerated(16))}), Siz({7}))).space,
      Jpeg2000Space::Sycc);
  // The method byte alone decides: 1, 2, 3 is no real profile, yet the space reads as Icc.
  EXPECT_EQ(Read(Jp2(Box("colr", {2, 0, 0, 1, 2, 3}), Siz({7}))).space, Jpeg2000Space::Icc);
  EXPECT_EQ(Read(Jp2(Box("colr", {3, 0, 0, 1, 2, 3}), Siz({7}))).space, Jpeg2000Space::Other);
  EXPECT_EQ(Read(Jp2(Box("colr", Enumerated(12)), Siz({7}))).space, Jpeg2000Space::Enumerated);
  // Method 1 with a single byte where the four-byte code belongs. The box is present but
  // unreadable, so it gives Other and not None.
  EXPECT_EQ(Read(Jp2(Box("colr", {1, 0, 0, 0}), Siz({7}))).space, Jpeg2000Space::Other);
}

TEST(Jpeg2000Facts, APaletteItsMappingAndChannelDefinitions) {
  // Two entries of three 8-bit columns; each channel its column in turn.
  const Bytes pclr = {0, 2, 3, 7, 7, 7, 10, 20, 30, 40, 50, 60};
  // Four bytes for each channel: a 16-bit component, a mapping type (1 is through the palette) and
  // a column. Here component 0 feeds columns 0, 1 and 2.
  const Bytes inTurn = {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2};
  // The first two channels take columns 1 and 0, which would exchange red and green if the mapping
  // were ignored.
  const Bytes swapped = {0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 2};
  const Bytes colr = Box("colr", Enumerated(16));
  struct Case {
    const char* name;
    Bytes header;
    bool mapsThroughPalette;
    bool asIs;
  } cases[] = {
      {"palette, then mapping", Cat({colr, Box("pclr", pclr), Box("cmap", inTurn)}), true, true},
      {"mapping, then palette", Cat({colr, Box("cmap", inTurn), Box("pclr", pclr)}), true, true},
      {"columns swapped", Cat({colr, Box("pclr", pclr), Box("cmap", swapped)}), false, false},
      {"a channel short",
       Cat({colr, Box("pclr", pclr), Box("cmap", Bytes(inTurn.begin(), inTurn.end() - 4))}), false,
       false},
      {"no mapping", Cat({colr, Box("pclr", pclr)}), false, false},
  };
  for (const Case& c : cases) {
    // The codestream has one 8-bit component, the index that the palette expands to three
    // channels.
    const Jpeg2000Facts f = Read(Jp2(c.header, Siz({7})));
    // The palette is reported even where its mapping is missing or unsuitable; only
    // mapsThroughPalette and the verdict change.
    EXPECT_TRUE(f.palette) << c.name;
    EXPECT_EQ(f.paletteColumns.size(), 3u) << c.name;
    EXPECT_EQ(f.mapsThroughPalette, c.mapsThroughPalette) << c.name;
    EXPECT_EQ(Jpeg2000AsIsVerdict(f).layout.has_value(), c.asIs) << c.name;
  }

  // Channel definitions: (index, type, association) per channel.
  auto cdef = [&](const std::vector<std::array<uint16_t, 3>>& entries) {
    Bytes body;
    Put16(body, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
      for (uint16_t v : e) Put16(body, v);
    }
    return Read(Jp2(Cat({colr, Box("cdef", body)}), Siz({7, 7, 7})));
  };
  // Type 0 is a colour channel, and associations 1, 2, 3 are red, green and blue, so channel i
  // must be tied to colour i + 1.
  const Jpeg2000Facts inOrder = cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}});
  EXPECT_TRUE(inOrder.channelDefinitions);
  EXPECT_TRUE(inOrder.colourChannelsInOrder);
  EXPECT_TRUE(Jpeg2000AsIsVerdict(inOrder).layout);
  // Type 1 is opacity and association 0 the whole image. Three components are present, but only
  // two are colours.
  const Jpeg2000Facts opacity = cdef({{0, 0, 1}, {1, 0, 2}, {2, 1, 0}});
  EXPECT_FALSE(opacity.colourChannelsInOrder);
  EXPECT_FALSE(Jpeg2000AsIsVerdict(opacity).layout);
  // All three are colours, but channel 0 is blue and channel 2 red, so order matters as well as
  // type.
  EXPECT_FALSE(cdef({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}).colourChannelsInOrder);
}

TEST(Jpeg2000Facts, BytesThatAreNeitherStateNothing) {
  const Bytes cut = Siz({7, 7, 7});
  // In turn: no bytes, a SIZ segment one byte shorter than its stated length, a JP2 whose SIZ
  // breaks off after a length of 0, a header box with no codestream, and another image format.
  const std::vector<Bytes> inputs = {
      {},
      Bytes(cut.begin(), cut.end() - 1),
      Jp2(Box("colr", Enumerated(16)), {0xFF, 0x4F, 0xFF, 0x51, 0, 0}),
      Box("jp2h", Box("colr", Enumerated(16))),
      {'G', 'I', 'F', '8', '9', 'a'},
  };
  for (const Bytes& b : inputs) {
    EXPECT_FALSE(Read(b).codestream);
    EXPECT_FALSE(Jpeg2000AsIsVerdict(Read(b)).layout);
  }
  // A default-made span, with no vector behind it, has to be read as empty too.
  EXPECT_FALSE(ReadJpeg2000Facts(ByteSpan{}).codestream);
}

}  // namespace
}  // namespace tessaly::imaging
