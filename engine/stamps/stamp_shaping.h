// Stamp text as glyph runs: split into directional runs (FriBidi) and
// script runs, each run drawn in the first installed face that has its
// characters (the Arial face first, so Latin keeps Arial's metrics), shaped
// by HarfBuzz and put in visual order. Knows nothing of PDF: the writer
// takes the runs, the faces and their subsets from here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/stamps/stamp_fonts.h"

typedef struct hb_font_t hb_font_t;
typedef struct hb_face_t hb_face_t;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace tessaly {

// True for the characters a stamp never draws (C0 and C1 controls: the
// carriage return and line feed of the line-break marker).
bool IsStampControl(char32_t c);

// One installed face, opened for shaping, measuring and subsetting.
class StampFont {
 public:
  enum class Outlines { TrueType, Cff };

  // Nothing when the face cannot be opened or has neither TrueType nor CFF
  // outlines.
  static std::unique_ptr<StampFont> Open(FT_Library library, const FontFace& face);
  ~StampFont();
  StampFont(const StampFont&) = delete;
  StampFont& operator=(const StampFont&) = delete;

  const FontFace& face() const { return face_; }
  Outlines outlines() const { return outlines_; }
  // A CFF whose glyphs are addressed by CID (the CJK OpenType fonts).
  bool cidKeyed() const { return cidKeyed_; }
  const std::string& postscriptName() const { return postscriptName_; }
  // Registry, ordering and supplement of a CID-keyed CFF.
  const std::string& registry() const { return registry_; }
  const std::string& ordering() const { return ordering_; }
  int supplement() const { return supplement_; }
  // Metrics in thousandths of the font size.
  double ascent() const;
  double descent() const;
  std::array<double, 4> box() const;

  bool Has(char32_t c) const;
  // Default advance of a glyph, in thousandths of the font size.
  double Advance(unsigned glyph) const;
  // The CID of a glyph of a CID-keyed CFF; the glyph itself otherwise.
  unsigned CidOf(unsigned glyph) const;
  hb_font_t* hb() const { return hbFont_; }

  // The face cut down to `glyphs` (glyph 0 is always kept) by hb-subset:
  // a TrueType font file, or the bare CFF program of a CFF face (glyph
  // numbers kept as they are when it is not CID-keyed). `newGlyph` maps
  // each source glyph to its number in the subset. Nothing on failure.
  struct Subset {
    std::string bytes;
    std::map<unsigned, unsigned> newGlyph;
  };
  // Where a subset is cut from: the prepared face (when PrepareManySubsets
  // succeeded; the file's face otherwise), or the face as the file has it.
  enum class From { Prepared, File };
  std::optional<Subset> MakeSubset(const std::set<unsigned>& glyphs,
                                   From from = From::Prepared) const;

  // For a process that cuts many subsets from this face: hb-subset parses
  // the face's tables once, here, and every later MakeSubset starts from
  // them, giving the same bytes in a small part of the time (for a CJK
  // face, a twentieth). Costs a full copy of the face in memory and about
  // the time of one subset of all its glyphs (for a CJK face some tens of
  // MB and most of a second): not worth it for the one subset a document
  // needs. False, and nothing kept, when the face cannot be prepared.
  bool PrepareManySubsets();

 private:
  StampFont() = default;
  FontFace face_;
  Outlines outlines_ = Outlines::TrueType;
  bool cidKeyed_ = false;
  std::string postscriptName_;
  std::string registry_ = "Adobe";
  std::string ordering_ = "Identity";
  int supplement_ = 0;
  FT_Face ftFace_ = nullptr;
  hb_face_t* hbFace_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  hb_face_t* preparedFace_ = nullptr;  // PrepareManySubsets's
  double scale_ = 1;                   // thousandths per font unit
};

// A character range of a stamp text with one embedding level and script.
struct TextRun {
  std::size_t start = 0;
  std::size_t length = 0;
  int level = 0;             // odd: right to left
  std::uint32_t script = 0;  // HarfBuzz script tag, never Common or Inherited
};

// The logical runs of `text`: FriBidi's embedding levels (paragraph
// direction from the first strong character), split where the script
// changes; characters common to scripts (blanks, digits, punctuation,
// marks) join the run before them, or the one after at the start.
std::vector<TextRun> SplitRuns(const std::u32string& text);

// Visual order of runs of these levels, left to right (rule L2 of the
// bidirectional algorithm applied to whole runs).
std::vector<std::size_t> VisualOrder(const std::vector<int>& levels);

struct ShapedGlyph {
  unsigned glyph = 0;
  // Thousandths of the font size.
  double advance = 0;
  double xOffset = 0;
  double yOffset = 0;
  // The characters this glyph stands for (empty for the second and later
  // glyphs of one cluster).
  std::u32string text;
};

struct GlyphRun {
  const StampFont* font = nullptr;
  bool rightToLeft = false;
  std::vector<ShapedGlyph> glyphs;  // left to right
  double Advance() const;           // thousandths of the font size
};

struct ShapedText {
  std::vector<GlyphRun> runs;  // left to right
  // Characters no installed face has, in the order met, each once: they
  // are left out of the runs.
  std::u32string missing;
  double Advance() const;  // thousandths of the font size
};

// One per output document: the faces opened so far, shared by every stamp.
class StampShaper {
 public:
  StampShaper();
  ~StampShaper();
  StampShaper(const StampShaper&) = delete;
  StampShaper& operator=(const StampShaper&) = delete;

  ShapedText Shape(const std::u32string& text);
  const std::vector<std::unique_ptr<StampFont>>& fonts() const { return fonts_; }

 private:
  const StampFont* FontForRun(const std::u32string& chars);
  const StampFont* FontForCharacter(char32_t c);
  const StampFont* Lookup(const std::u32string& chars, bool whole);

  FT_Library library_ = nullptr;
  bool arialLooked_ = false;
  const StampFont* arial_ = nullptr;
  std::vector<std::unique_ptr<StampFont>> fonts_;
  std::set<std::pair<std::string, int>> triedFaces_;
  std::map<char32_t, const StampFont*> fontOf_;           // null: no face has it
  std::map<std::u32string, const StampFont*> runFontOf_;  // null: no one face has them all
};

}  // namespace tessaly
