// The TrueType subsetter: the subset, read back by FreeType, holds the
// chosen glyphs with their outlines and advances, composites included.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/stamps/stamp_fonts.h"
#include "engine/stamps/stamp_ttf_subset.h"

namespace tessaly {
namespace {

// Builds small TrueType fonts with BuildTrueTypeSubset and compares them with their source in font
// units. The builder takes a list of glyph numbers and reads tables through an SfntReader; a
// glyph's position in the list is its number in the new font. FreeTypeSfntReader serves tables
// from an open face, MemorySfnt from strings that a test can remove or shorten. The library object
// has to be declared before the faces, and a face has to stay open while a reader uses it.
class FreeType {
 public:
  FreeType() { EXPECT_EQ(FT_Init_FreeType(&library), 0); }
  ~FreeType() { FT_Done_FreeType(library); }
  FT_Library library = nullptr;
};

class Face {
 public:
  // A failed open is recorded without ending the test and leaves the face null.
  Face(FT_Library library, const FontFace& font) {
    EXPECT_EQ(FT_New_Face(library, font.path.c_str(), font.index, &face), 0) << font.path;
  }
  // The bytes are borrowed, not copied: FreeType goes on reading them for as long as the face is
  // open.
  Face(FT_Library library, const std::string& bytes) {
    EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &face),
              0);
  }
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
  // A copy would close the same face a second time in its destructor.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face face = nullptr;
};

struct Outline {
  std::vector<std::pair<long, long>> points;
  // The tags tell points on the curve from control points. Equal coordinates with different tags
  // would draw a different shape.
  std::vector<char> tags;
  std::vector<short> contours;
  long advance = 0;
};

Outline LoadOutline(FT_Face face, unsigned glyph) {
  Outline o;
  // FreeType resolves a composite into one plain outline here, so it can be compared even when its
  // components have new numbers.
  EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
  const FT_Outline& ol = face->glyph->outline;
  for (int i = 0; i < ol.n_points; ++i) o.points.emplace_back(ol.points[i].x, ol.points[i].y);
  for (int i = 0; i < ol.n_points; ++i) o.tags.push_back(ol.tags[i]);
  for (int i = 0; i < ol.n_contours; ++i) o.contours.push_back(ol.contours[i]);
  o.advance = face->glyph->metrics.horiAdvance;
  return o;
}

// Compares every glyph of the subset with its source; `extraGlyphs` tells
// how many components of composites were added.
void ExpectSameGlyphs(const FontFace& font, const std::u32string& chars, long& extraGlyphs) {
  FreeType ft;
  Face source(ft.library, font);
  ASSERT_NE(source.face, nullptr);
  // Glyph 0, the one shown for missing characters, comes first so that it stays number 0 in the
  // subset.
  std::vector<int> glyphs = {0};
  for (char32_t c : chars) {
    const FT_UInt gid = FT_Get_Char_Index(source.face, c);
    // FreeType returns 0 for a character the face does not map.
    ASSERT_NE(gid, 0u) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
    // Duplicates stay in the list: the second blank of "Aé Page 3" gets a position of its own.
    glyphs.push_back(static_cast<int>(gid));
  }
  // Asks for a blank position, checked below to have no points and no advance.
  glyphs.push_back(kEmptyGlyph);

  FreeTypeSfntReader reader(source.face);
  const std::optional<std::string> subset = BuildTrueTypeSubset(reader, glyphs);
  ASSERT_TRUE(subset.has_value());
  Face copy(ft.library, *subset);
  ASSERT_NE(copy.face, nullptr);
  EXPECT_GE(copy.face->num_glyphs, static_cast<FT_Long>(glyphs.size()));
  // Whatever exceeds the list was added for composites, behind the requested glyphs. With the
  // twelve characters of the Latin test the list has 14 entries, so a font of 17 glyphs would give
  // 3.
  extraGlyphs = copy.face->num_glyphs - static_cast<FT_Long>(glyphs.size());
  // Outlines are compared in font units, which mean the same size only if both fonts divide the em
  // equally.
  EXPECT_EQ(copy.face->units_per_EM, source.face->units_per_EM);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Outline got = LoadOutline(copy.face, static_cast<unsigned>(i));
    if (glyphs[i] == kEmptyGlyph) {
      EXPECT_TRUE(got.points.empty());
      EXPECT_EQ(got.advance, 0);
      continue;
    }
    const Outline want = LoadOutline(source.face, static_cast<unsigned>(glyphs[i]));
    EXPECT_EQ(got.points, want.points) << "glyph " << i;
    EXPECT_EQ(got.tags, want.tags) << "glyph " << i;
    EXPECT_EQ(got.contours, want.contours) << "glyph " << i;
    EXPECT_EQ(got.advance, want.advance) << "glyph " << i;
  }
}

TEST(TrueTypeSubset, KeepsOutlinesAndAdvancesOfLatinGlyphs) {
  const std::optional<FontFace> arial = FindArialFace();
  ASSERT_TRUE(arial.has_value()) << "no Arial or Liberation Sans installed";
  // Accented letters are composites of their base letter and accent.
  long extra = 0;
  ExpectSameGlyphs(*arial, U"Aé Page 3ÅÇ€", extra);
  // Makes sure the test text really exercised composites; without them the comparison would prove
  // less.
  EXPECT_GT(extra, 0) << "no composite glyph was tried";
}

TEST(TrueTypeSubset, ExtractsOneFaceOfACollection) {
  const std::vector<FontFace> faces = FindFacesFor(U"扫描页眉");
  ASSERT_FALSE(faces.empty()) << "no font with Chinese glyphs installed";
  long extra = 0;
  ExpectSameGlyphs(faces.front(), U"扫描页眉.tif", extra);
}

TEST(TrueTypeSubset, SubsetIsSmall) {
  const std::vector<FontFace> faces = FindFacesFor(U"扫描");
  ASSERT_FALSE(faces.empty());
  FreeType ft;
  Face source(ft.library, faces.front());
  FreeTypeSfntReader reader(source.face);
  std::vector<int> glyphs = {0};
  for (char32_t c : std::u32string(U"扫描页眉测试文件")) {
    glyphs.push_back(static_cast<int>(FT_Get_Char_Index(source.face, c)));
  }
  const std::optional<std::string> subset = BuildTrueTypeSubset(reader, glyphs);
  ASSERT_TRUE(subset.has_value());
  // Nine glyphs, glyph 0 included, have to fit in less than 20480 bytes, so carrying over the
  // source's whole glyph table would show.
  EXPECT_LT(subset->size(), 20u * 1024u);
}

// A reader over tables given in memory.
class MemorySfnt final : public SfntReader {
 public:
  std::map<std::uint32_t, std::string> tables;
  // A missing table and an empty one both report length 0.
  std::size_t TableLength(std::uint32_t tag) const override {
    auto it = tables.find(tag);
    return it == tables.end() ? 0 : it->second.size();
  }
  bool ReadTable(std::uint32_t tag, std::size_t offset, std::size_t length,
                 unsigned char* out) const override {
    auto it = tables.find(tag);
    // A range that runs over the end is refused whole, with nothing written: 8 bytes at offset 60
    // of a 64-byte table fail, 4 bytes succeed.
    if (it == tables.end() || offset + length > it->second.size()) return false;
    std::copy_n(it->second.begin() + static_cast<long>(offset), length, out);
    return true;
  }
};

TEST(TrueTypeSubset, RefusesFontsWithoutGlyphTables) {
  const std::optional<FontFace> arial = FindArialFace();
  ASSERT_TRUE(arial.has_value());
  FreeType ft;
  Face source(ft.library, *arial);
  FreeTypeSfntReader real(source.face);
  MemorySfnt sfnt;
  for (std::uint32_t tag : {SfntTag('h', 'e', 'a', 'd'), SfntTag('h', 'h', 'e', 'a'),
                            SfntTag('m', 'a', 'x', 'p'), SfntTag('l', 'o', 'c', 'a'),
                            SfntTag('h', 'm', 't', 'x'), SfntTag('g', 'l', 'y', 'f')}) {
    std::string data(real.TableLength(tag), '\0');
    ASSERT_TRUE(real.ReadTable(tag, 0, data.size(), reinterpret_cast<unsigned char*>(data.data())));
    sfnt.tables[tag] = data;
  }
  // Shows that these tables are enough for a subset, so a refusal below is due to the one table
  // changed.
  EXPECT_TRUE(BuildTrueTypeSubset(sfnt, {0, 36}).has_value());
  for (std::uint32_t tag : {SfntTag('g', 'l', 'y', 'f'), SfntTag('l', 'o', 'c', 'a'),
                            SfntTag('h', 'm', 't', 'x'), SfntTag('m', 'a', 'x', 'p')}) {
    // A fresh copy per round, so that one table is broken at a time.
    MemorySfnt broken = sfnt;
    broken.tables.erase(tag);
    EXPECT_FALSE(BuildTrueTypeSubset(broken, {0, 36}).has_value());
    // A shortened glyf table is left out because it is accepted; the last part of the test covers
    // it.
    if (tag != SfntTag('g', 'l', 'y', 'f')) {
      broken = sfnt;
      // Three bytes do not hold even one full hmtx entry or maxp's version number, which take four
      // bytes each.
      broken.tables[tag].resize(3);  // cut short
      EXPECT_FALSE(BuildTrueTypeSubset(broken, {0, 36}).has_value());
    }
  }
  // A glyph location past the glyph table is an empty glyph, not a read
  // beyond it.
  MemorySfnt shortGlyf = sfnt;
  shortGlyf.tables[SfntTag('g', 'l', 'y', 'f')].resize(64);
  const std::optional<std::string> subset = BuildTrueTypeSubset(shortGlyf, {0, 36, 500});
  ASSERT_TRUE(subset.has_value());
  Face copy(ft.library, *subset);
  // The subset must also be a font that FreeType can open, not just some bytes.
  EXPECT_NE(copy.face, nullptr);
}

}  // namespace
}  // namespace tessaly
