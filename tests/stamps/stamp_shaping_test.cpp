// Stamp text as glyph runs: directional and script runs, the face of each
// run, HarfBuzz's glyphs, and the hb-subset subsets read back by FreeType.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <hb.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stamps/stamp_fonts.h"
#include "engine/stamps/stamp_shaping.h"
#include "engine/stamps/text_encoding.h"
#include "tests/stamps/only_fonts.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

using test::OnlyFonts;

// Follows stamp text from code points to an embeddable font. SplitRuns cuts it into runs,
// StampShaper gives a run a face and glyphs, and StampFont::MakeSubset cuts chosen glyphs out of
// that face. Shaping is checked against the hb-shape command, subsets against the source face,
// outline by outline in font units. The tests need real fonts and /usr/bin/hb-shape on the
// machine. A FreeType object must be declared before the faces opened from it, so that it is
// destroyed after them. Strings are compared as UTF-8, which keeps failure messages readable.
std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes: é is U+00E9, so 0xE9 >> 6 = 3 gives C3 and the low six bits, 0x29, give A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: 北 is U+5317 and becomes E5 8C 97.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes, needed beyond U+FFFF: U+13000 becomes F0 93 80 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The text of a run as its glyphs say, in logical order.
std::u32string RunText(const GlyphRun& run) {
  // Glyphs are stored from left to right as drawn, so a right-to-left run is walked backwards to
  // get reading order. The text held by one glyph is appended as it stands, not reversed.
  std::u32string text;
  if (run.rightToLeft) {
    for (auto g = run.glyphs.rbegin(); g != run.glyphs.rend(); ++g) text += g->text;
  } else {
    for (const ShapedGlyph& g : run.glyphs) text += g.text;
  }
  return text;
}

struct RunCase {
  std::u32string text;
  // Each run: its characters, level and script (ISO 15924 tag).
  std::vector<std::tuple<std::u32string, int, std::string>> runs;
};

// Even levels read left to right, odd ones right to left. Characters without a script of their own
// join a neighbour, like the dot in "Фото.", while digits on their own are expected as Latn.
TEST(StampRuns, SplitByDirectionAndScript) {
  const RunCase cases[] = {
      {U"Header 3", {{U"Header 3", 0, "Latn"}}},
      {U"北京 Beijing", {{U"北京 ", 0, "Hani"}, {U"Beijing", 0, "Latn"}}},
      // Blanks between Arabic words stay in the Arabic run; the blank
      // before a left-to-right word goes with it.
      {U"北京 مرحبا بالعالم Beijing",
       {{U"北京 ", 0, "Hani"}, {U"مرحبا بالعالم", 1, "Arab"}, {U" Beijing", 0, "Latn"}}},
      // Numbers inside right-to-left text read left to right.
      {U"שלום 123 עולם", {{U"שלום ", 1, "Hebr"}, {U"123", 2, "Latn"}, {U" עולם", 1, "Hebr"}}},
      {U"2009", {{U"2009", 0, "Latn"}}},
      {U"Фото.jpg", {{U"Фото.", 0, "Cyrl"}, {U"jpg", 0, "Latn"}}},
      {U"", {}},
  };
  for (const RunCase& c : cases) {
    const std::vector<TextRun> runs = SplitRuns(c.text);
    // Must stop here on a mismatch, because the loop below indexes the expected runs by the
    // position of the actual ones.
    ASSERT_EQ(runs.size(), c.runs.size()) << Utf8(c.text);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& [chars, level, script] = c.runs[i];
      // start and length count code points of the UTF-32 text, so they are applied before the
      // conversion to UTF-8.
      EXPECT_EQ(Utf8(c.text.substr(runs[i].start, runs[i].length)), Utf8(chars)) << Utf8(c.text);
      EXPECT_EQ(runs[i].level, level) << Utf8(chars);
      // hb_tag_to_string writes four characters and no terminator; the zeroed fifth one ends the
      // string.
      char tag[5] = {};
      hb_tag_to_string(runs[i].script, tag);
      EXPECT_EQ(std::string(tag), script) << Utf8(chars);
    }
  }
}

// The result lists run indices from left to right. Stretches are reversed from the highest level
// down to level 1: for {1, 2, 2, 1} the inner pair turns first, giving 0 2 1 3, then the whole
// line, giving 3 1 2 0.
TEST(StampRuns, VisualOrderReversesRightToLeftStretches) {
  const std::pair<std::vector<int>, std::vector<std::size_t>> cases[] = {
      {{}, {}},
      {{0, 0, 0}, {0, 1, 2}},
      {{0, 1, 0}, {0, 1, 2}},
      {{1, 1}, {1, 0}},
      {{1, 2, 1}, {2, 1, 0}},
      {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},
      {{1, 2, 2, 1}, {3, 1, 2, 0}},
  };
  for (const auto& [levels, order] : cases) EXPECT_EQ(VisualOrder(levels), order);
}

// hb-shape's glyph numbers for a text in one face.
std::vector<unsigned> HbShapeGlyphs(const FontFace& face, const std::u32string& text,
                                    const std::string& direction, const std::string& script) {
  // The UTF-8 locale makes the tool read the text argument correctly. Names, positions and
  // clusters are switched off so that the digits left in the output are glyph numbers and nothing
  // else.
  const auto r = test::RunCommand(
      {"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/hb-shape", "--font-file=" + face.path,
       "--face-index=" + std::to_string(face.index), "--direction=" + direction,
       "--script=" + script, "--language=und", "--no-glyph-names", "--no-positions",
       "--no-clusters", "--remove-default-ignorables", "--text=" + Utf8(text)});
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<unsigned> glyphs;
  std::string digits;
  // Output such as [12|7] yields 12 and 7. A number is stored when a non-digit follows it, so the
  // last one relies on the closing bracket.
  for (char c : r.out) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!digits.empty()) {
      glyphs.push_back(static_cast<unsigned>(std::stoul(digits)));
      digits.clear();
    }
  }
  return glyphs;
}

// Keeps the stored order. For right-to-left runs that is left to right as drawn, the same order
// hb-shape prints, so the two lists compare directly.
std::vector<unsigned> Glyphs(const GlyphRun& run) {
  std::vector<unsigned> glyphs;
  for (const ShapedGlyph& g : run.glyphs) glyphs.push_back(g.glyph);
  return glyphs;
}

TEST(StampShaping, ThreeScriptsEachInAFaceThatHasThem) {
  // Stands before the shaper so that the font restriction is in place when the shaper is built and
  // outlives it.
  OnlyFonts fonts(test::kNotoDejaVuLiberation);
  StampShaper shaper;
  const ShapedText shaped = shaper.Shape(U"北京 مرحبا بالعالم Beijing");
  EXPECT_TRUE(shaped.missing.empty());
  // The references below need three runs to exist, so a different count has to end the test.
  ASSERT_EQ(shaped.runs.size(), 3u);
  const GlyphRun& han = shaped.runs[0];
  const GlyphRun& arabic = shaped.runs[1];
  const GlyphRun& latin = shaped.runs[2];
  EXPECT_EQ(Utf8(RunText(han)), "北京 ");
  EXPECT_EQ(Utf8(RunText(arabic)), "مرحبا بالعالم");
  EXPECT_EQ(Utf8(RunText(latin)), " Beijing");
  EXPECT_NE(han.font->face().path.find("NotoSansCJK"), std::string::npos) << han.font->face().path;
  EXPECT_EQ(han.font->outlines(), StampFont::Outlines::Cff);
  EXPECT_TRUE(han.font->cidKeyed());
  EXPECT_TRUE(arabic.rightToLeft);
  EXPECT_FALSE(latin.rightToLeft);
  EXPECT_EQ(latin.font->face().family, "Liberation Sans");
  // Joined Arabic, right to left, as HarfBuzz's own tool shapes it.
  EXPECT_EQ(Glyphs(arabic), HbShapeGlyphs(arabic.font->face(), U"مرحبا بالعالم", "rtl", "Arab"));
  EXPECT_EQ(Glyphs(han), HbShapeGlyphs(han.font->face(), U"北京 ", "ltr", "Hani"));
  EXPECT_EQ(Glyphs(latin), HbShapeGlyphs(latin.font->face(), U" Beijing", "ltr", "Latn"));
  // Joining forms differ from the isolated letters the face maps.
  hb_codepoint_t isolated = 0;
  // Asks for the glyph the character map gives for the letter alone, without any shaping.
  ASSERT_TRUE(hb_font_get_nominal_glyph(arabic.font->hb(), U'م', &isolated));
  // The last glyph is the rightmost one, which in a right-to-left run is the first letter read:
  // the meem that starts the first word.
  EXPECT_NE(arabic.glyphs.back().glyph, isolated) << "initial meem is not joined";
}

TEST(StampShaping, LatinKeepsArialAdvances) {
  OnlyFonts fonts(test::kNotoDejaVuLiberation);
  StampShaper shaper;
  const ShapedText shaped = shaper.Shape(U"WWW Header");
  ASSERT_EQ(shaped.runs.size(), 1u);
  // Liberation Sans has Arial's widths: W is 943, H 722 thousandths.
  EXPECT_NEAR(shaped.runs[0].glyphs[0].advance, 943.848, 0.01);
  // Index 4 is the H, after three W and a blank. Advances are thousandths of the em: 1479 of
  // Liberation Sans's 2048 units give 722.168, as 1933 give 943.848 for W.
  EXPECT_NEAR(shaped.runs[0].glyphs[4].advance, 722.168, 0.01);
}

TEST(StampShaping, CharacterNoFaceHasIsLeftOutAndNamed) {
  OnlyFonts fonts(test::kNotoDejaVuLiberation);
  StampShaper shaper;
  const ShapedText shaped = shaper.Shape(U"a\U00013000b\U00013000 北");
  // The character occurs twice in the text but is named once.
  EXPECT_EQ(shaped.missing, U"\U00013000");
  std::u32string drawn;
  for (const GlyphRun& run : shaped.runs) drawn += RunText(run);
  EXPECT_EQ(Utf8(drawn), "ab 北");
  // Controls are never drawn nor missing.
  const ShapedText controls = shaper.Shape(U"one\r\ntwo");
  EXPECT_TRUE(controls.missing.empty());
  // The dropped line break does not split the text: both words end up in one run.
  ASSERT_EQ(controls.runs.size(), 1u);
  EXPECT_EQ(Utf8(RunText(controls.runs[0])), "onetwo");
}

TEST(StampShaping, NoFontsNoRuns) {
  OnlyFonts fonts({});
  StampShaper shaper;
  const ShapedText shaped = shaper.Shape(U"Header 页眉");
  EXPECT_TRUE(shaped.runs.empty());
  // Characters are listed once, in order of first appearance: the second e of "Header" is gone,
  // while the blank counts as missing too.
  EXPECT_EQ(Utf8(shaped.missing), "Headr 页眉");
}

class FreeType {
 public:
  // A failed start is reported but does not stop the test.
  FreeType() { EXPECT_EQ(FT_Init_FreeType(&library), 0); }
  ~FreeType() { FT_Done_FreeType(library); }
  FT_Library library = nullptr;
};

// Owns one FreeType face, opened from a font file or from bytes in memory, and closes it at the
// end of its scope. After a failed open the face stays null, so callers check it before use.
class Face {
 public:
  Face(FT_Library library, const FontFace& font) {
    EXPECT_EQ(FT_New_Face(library, font.path.c_str(), font.index, &face), 0) << font.path;
  }
  // FreeType reads from the buffer without copying it, so the string has to outlive this object.
  Face(FT_Library library, const std::string& bytes) {
    EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &face),
              0);
  }
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
  // Copying is barred because two owners would close the same face twice.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face face = nullptr;
};

// Coordinates and advance are in font units. A contour is stored as the index of its last point.
struct Outline {
  std::vector<std::pair<long, long>> points;
  std::vector<short> contours;
  long advance = 0;
};

Outline LoadOutline(FT_Face face, unsigned glyph) {
  Outline o;
  // Without scaling no size has to be set on the face, and the numbers come out in font units,
  // free of rounding.
  EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
  // This is the face's own glyph slot, which the next load overwrites; hence the copies into the
  // result.
  const FT_Outline& ol = face->glyph->outline;
  for (int i = 0; i < ol.n_points; ++i) o.points.emplace_back(ol.points[i].x, ol.points[i].y);
  for (int i = 0; i < ol.n_contours; ++i) o.contours.push_back(ol.contours[i]);
  o.advance = face->glyph->metrics.horiAdvance;
  return o;
}

// Every glyph of the subset has its source's outline and advance.
void ExpectSameGlyphs(const FontFace& face, const std::u32string& chars, std::size_t maxBytes) {
  // Declared first so that the library is released last, after the font and both faces.
  FreeType ft;
  std::unique_ptr<StampFont> font = StampFont::Open(ft.library, face);
  // A failed ASSERT in this helper leaves the helper alone; the calling test goes on.
  ASSERT_NE(font, nullptr) << face.path;
  // A set, so repeated characters such as the blanks in "Aé Page 3" ask for their glyph once.
  std::set<unsigned> glyphs;
  for (char32_t c : chars) {
    hb_codepoint_t g = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(font->hb(), c, &g)) << face.path << " " << Utf8({c});
    glyphs.insert(g);
  }
  const std::optional<StampFont::Subset> subset = font->MakeSubset(glyphs);
  ASSERT_TRUE(subset.has_value());
  // Bounds the size, so a subset that dragged along most of the source font would fail.
  EXPECT_LT(subset->bytes.size(), maxBytes);
  Face source(ft.library, face);
  // A CFF subset is the bare CFF program; FreeType reads that too.
  Face copy(ft.library, subset->bytes);
  ASSERT_NE(copy.face, nullptr);
  for (unsigned g : glyphs) {
    // newGlyph maps a glyph number of the source to its number in the subset; a requested glyph
    // has to be in it.
    ASSERT_EQ(subset->newGlyph.count(g), 1u) << g;
    const unsigned n = subset->newGlyph.at(g);
    // FreeType, like a PDF reader, finds a glyph of a bare CID-keyed CFF by its CID.
    const Outline got = LoadOutline(copy.face, font->cidKeyed() ? font->CidOf(g) : n);
    const Outline want = LoadOutline(source.face, g);
    EXPECT_EQ(got.points, want.points) << face.path << " glyph " << g;
    EXPECT_EQ(got.contours, want.contours) << face.path << " glyph " << g;
    // A bare CFF brings no hmtx table, so the advance is compared for TrueType alone.
    if (font->outlines() == StampFont::Outlines::TrueType) {
      EXPECT_EQ(got.advance, want.advance);
    }
    if (font->cidKeyed()) {
      // The PDF names the glyph by its CID: the subset keeps it.
      FT_UInt cid = 0;
      ASSERT_EQ(FT_Get_CID_From_Glyph_Index(copy.face, n, &cid), 0);
      EXPECT_EQ(cid, font->CidOf(g));
    } else if (font->outlines() == StampFont::Outlines::Cff) {
      // A CFF that is not CID-keyed must keep its glyph numbers: the subset may not renumber them.
      EXPECT_EQ(n, g);
    }
  }
}

TEST(StampSubset, TrueTypeWithCompositesKeepsOutlinesAndAdvances) {
  const std::optional<FontFace> arial = FindArialFace();
  ASSERT_TRUE(arial.has_value()) << "no Arial or Liberation Sans installed";
  // Accented letters are composites of their base letter and accent.
  ExpectSameGlyphs(*arial, U"Aé Page 3ÅÇ€", 20u * 1024u);
}

// Opens fixed files by path, with the index choosing the face inside the collection, so both fonts
// must be installed there.
TEST(StampSubset, OneFaceOfEachCollectionCffAndTrueType) {
  ExpectSameGlyphs(FontFace{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2, ""},
                   U"扫描页眉测试文件.tif", 30u * 1024u);
  ExpectSameGlyphs(FontFace{"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0, ""},
                   U"扫描页眉测试文件.tif", 20u * 1024u);
}

// A face prepared for many subsets cuts each one exactly as the file's face
// does: composites, a CID-keyed CFF, a face of a collection, glyph 0 alone
// and a glyph past the face's last.
TEST(StampSubset, APreparedFaceCutsTheSameSubsets) {
  const std::optional<FontFace> arial = FindArialFace();
  ASSERT_TRUE(arial.has_value()) << "no Arial or Liberation Sans installed";
  struct Case {
    FontFace face;
    std::u32string chars;
  };
  const Case cases[] = {
      {*arial, U"Aé Page 3ÅÇ€"},
      {FontFace{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2, ""},
       U"扫描页眉测试文件.tif"},
      {FontFace{"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0, ""}, U"扫描页眉 Page 7"},
  };
  FreeType ft;
  for (const Case& c : cases) {
    std::unique_ptr<StampFont> font = StampFont::Open(ft.library, c.face);
    ASSERT_NE(font, nullptr) << c.face.path;
    std::set<unsigned> text;
    for (char32_t ch : c.chars) {
      hb_codepoint_t g = 0;
      ASSERT_TRUE(hb_font_get_nominal_glyph(font->hb(), ch, &g)) << Utf8({ch});
      text.insert(g);
    }
    // Valid glyph numbers run from 0 to count - 1, so count + 5 below lies past the end.
    const unsigned count = hb_face_get_glyph_count(hb_font_get_face(font->hb()));
    const std::vector<std::set<unsigned>> sets = {text, {0}, {*text.begin(), count + 5}};
    // These reference subsets must be cut before PrepareManySubsets is called; afterwards the
    // default source of MakeSubset is the prepared face.
    std::vector<StampFont::Subset> fromFile;
    for (const auto& glyphs : sets) {
      auto subset = font->MakeSubset(glyphs);
      ASSERT_TRUE(subset.has_value()) << c.face.path;
      fromFile.push_back(std::move(*subset));
    }
    ASSERT_TRUE(font->PrepareManySubsets()) << c.face.path;
    EXPECT_TRUE(font->PrepareManySubsets());  // once is enough
    for (std::size_t i = 0; i < sets.size(); ++i) {
      const auto prepared = font->MakeSubset(sets[i]);
      // Asking for From::File after the preparation shows that the file's face still gives the
      // same bytes.
      const auto file = font->MakeSubset(sets[i], StampFont::From::File);
      ASSERT_TRUE(prepared.has_value() && file.has_value()) << c.face.path << " set " << i;
      EXPECT_EQ(prepared->newGlyph, fromFile[i].newGlyph) << c.face.path << " set " << i;
      // Compared inside EXPECT_TRUE, so a failure does not print two whole binary fonts.
      EXPECT_TRUE(prepared->bytes == fromFile[i].bytes) << c.face.path << " set " << i;
      EXPECT_TRUE(file->bytes == fromFile[i].bytes) << c.face.path << " set " << i;
    }
    // The glyph past the end is left out of the map, yet the subset with the valid glyph beside it
    // was still made.
    EXPECT_EQ(fromFile[2].newGlyph.count(count + 5), 0u);
  }
}

TEST(StampSubset, DamagedFontFilesAreRefused) {
  const std::optional<FontFace> arial = FindArialFace();
  ASSERT_TRUE(arial.has_value());
  const std::string bytes = test::ReadFile(arial->path);
  test::ScratchDir dir;
  FreeType ft;
  struct Cut {
    std::string name;
    std::string bytes;
  };
  // The 12 bytes of header.ttf are the sfnt header without its table directory. half.ttf still
  // starts like a real font, but its later data is gone.
  const Cut cuts[] = {{"empty.ttf", ""},
                      {"header.ttf", bytes.substr(0, 12)},
                      {"half.ttf", bytes.substr(0, bytes.size() / 2)},
                      {"text.ttf", "not a font at all"}};
  for (const Cut& cut : cuts) {
    const auto path = dir / cut.name;
    test::WriteFile(path, cut.bytes);
    EXPECT_EQ(StampFont::Open(ft.library, FontFace{path.string(), 0, ""}), nullptr) << cut.name;
  }
  // The file is intact here, but has no face with index 7.
  EXPECT_EQ(StampFont::Open(ft.library, FontFace{arial->path, 7, ""}), nullptr);
  // The counterpart: the undamaged file opens, so the refusals above come from the damage and the
  // wrong index.
  EXPECT_NE(StampFont::Open(ft.library, *arial), nullptr);
}

}  // namespace
}  // namespace tessaly
