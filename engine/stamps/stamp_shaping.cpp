/*
 * Turns stamp text into positioned glyph runs and cuts the fonts used down to chosen glyphs. Shape
 * drops controls, splits the text by direction and script, finds one font for a run or else a font
 * per character, regroups neighbours that share a font, and shapes the pieces in visual order.
 * Fonts opened on the way stay in the shaper's list, so the font pointers in the result are good
 * only while that shaper lives. Advances and offsets leave here in thousandths of the font size,
 * whatever units the font uses.
 */
#include "engine/stamps/stamp_shaping.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <fribidi.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>

namespace tessaly {
namespace {

// Faces opened at most when looking for one that has a text's characters:
// fontconfig puts the faces that cover most first; past the first few none
// will do better.
constexpr int kFacesPerLookup = 6;
// Texts whose face is remembered (the page number makes most stamps new on
// every page; their characters' faces are remembered one by one).
constexpr std::size_t kRunsRemembered = 256;

constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t kGlyf = HB_TAG('g', 'l', 'y', 'f');

struct BlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct BufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
struct InputDeleter {
  void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
struct PlanDeleter {
  void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using BufferPtr = std::unique_ptr<hb_buffer_t, BufferDeleter>;
using InputPtr = std::unique_ptr<hb_subset_input_t, InputDeleter>;
using PlanPtr = std::unique_ptr<hb_subset_plan_t, PlanDeleter>;

// HarfBuzz gives an empty blob for an absent table, so a length of 0 doubles as the test for
// presence.
std::size_t TableLength(hb_face_t* face, hb_tag_t tag) {
  BlobPtr blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get());
}

std::string BlobBytes(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return data == nullptr ? std::string() : std::string(data, length);
}

// Keeps printable ASCII other than blanks and the characters with a special meaning in a PDF name,
// so the result needs no escaping there. "My Font(1)" becomes "MyFont1"; a null name, or one with
// nothing left, becomes "Font".
std::string CleanPostScriptName(const char* raw) {
  std::string name;
  for (const char* p = raw; p != nullptr && *p != '\0'; ++p) {
    const char c = *p;
    if (c > 0x20 && c < 0x7F && std::string_view("()<>[]{}/%#").find(c) == std::string::npos) {
      name.push_back(c);
    }
  }
  return name.empty() ? std::string("Font") : name;
}

// Characters HarfBuzz hides when the face has no glyph for them (joiners,
// direction marks, variation selectors): no face needs to have them.
bool Ignorable(char32_t c) {
  // Variation selectors are classed as marks, not format characters, so the category test below
  // would miss them.
  if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  return hb_unicode_general_category(hb_unicode_funcs_get_default(), c) ==
         HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

bool IsCommonScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Ignorable characters never count against a font, so a run made of nothing else is covered by
// whichever font is asked first.
bool Covers(const StampFont& font, const std::u32string& chars) {
  return std::all_of(chars.begin(), chars.end(),
                     [&](char32_t c) { return Ignorable(c) || font.Has(c); });
}

}  // namespace

bool IsStampControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::unique_ptr<StampFont> StampFont::Open(FT_Library library, const FontFace& face) {
  std::unique_ptr<StampFont> font(new StampFont());
  font->face_ = face;
  BlobPtr blob(hb_blob_create_from_file_or_fail(face.path.c_str()));
  // The index is checked against the file's own face count, so a file with a single face accepts
  // index 0 alone.
  if (!blob || face.index < 0 || static_cast<unsigned>(face.index) >= hb_face_count(blob.get())) {
    return nullptr;
  }
  // The face takes its own reference to the blob, so the file's data stays available after the
  // local BlobPtr lets go.
  font->hbFace_ = hb_face_create(blob.get(), static_cast<unsigned>(face.index));
  const unsigned upem = hb_face_get_upem(font->hbFace_);
  if (upem == 0 || hb_face_get_glyph_count(font->hbFace_) == 0) return nullptr;
  // glyf is looked for first, so a face holding both kinds of outline is treated as TrueType.
  if (TableLength(font->hbFace_, kGlyf) > 0) {
    font->outlines_ = Outlines::TrueType;
  } else if (TableLength(font->hbFace_, kCff) > 0) {
    font->outlines_ = Outlines::Cff;
  } else {
    return nullptr;  // bitmaps only, or CFF2 variations
  }
  font->hbFont_ = hb_font_create(font->hbFace_);
  // With 2048 units per em, an advance of 1024 units becomes 1024 * 1000 / 2048 = 500.
  font->scale_ = 1000.0 / upem;
  // FreeType opens the same file and index a second time: it supplies the name, vertical metrics,
  // bounding box and CIDs, while HarfBuzz shapes and subsets. Glyph numbers pass freely between
  // the two because both look at the same face.
  if (library == nullptr ||
      FT_New_Face(library, face.path.c_str(), face.index, &font->ftFace_) != 0) {
    // Kept null so that the destructor, which runs on this return, does not release a face that
    // was never opened.
    font->ftFace_ = nullptr;
    return nullptr;
  }
  font->postscriptName_ = CleanPostScriptName(FT_Get_Postscript_Name(font->ftFace_));
  if (font->outlines_ == Outlines::Cff) {
    FT_Bool cid = 0;
    font->cidKeyed_ = FT_Get_CID_Is_Internally_CID_Keyed(font->ftFace_, &cid) == 0 && cid != 0;
    const char* registry = nullptr;
    const char* ordering = nullptr;
    FT_Int supplement = 0;
    if (font->cidKeyed_ &&
        FT_Get_CID_Registry_Ordering_Supplement(font->ftFace_, &registry, &ordering, &supplement) ==
            0 &&
        registry != nullptr && ordering != nullptr) {
      // The strings belong to FreeType and are copied. When the query fails, the member defaults
      // Adobe, Identity and 0 remain.
      font->registry_ = registry;
      font->ordering_ = ordering;
      font->supplement_ = supplement;
    }
  }
  // A trial subset proves the tables the final one needs are sound.
  if (!font->MakeSubset({0})) return nullptr;
  return font;
}

// Also runs on a half-built font when Open gives up early, which is why each handle is tested.
// FT_Done_Face needs the library still open.
StampFont::~StampFont() {
  if (preparedFace_ != nullptr) hb_face_destroy(preparedFace_);
  if (hbFont_ != nullptr) hb_font_destroy(hbFont_);
  if (hbFace_ != nullptr) hb_face_destroy(hbFace_);
  if (ftFace_ != nullptr) FT_Done_Face(ftFace_);
}

double StampFont::ascent() const { return static_cast<double>(ftFace_->ascender) * scale_; }
// The descender is normally negative, a depth below the baseline, and the sign is kept.
double StampFont::descent() const { return static_cast<double>(ftFace_->descender) * scale_; }
std::array<double, 4> StampFont::box() const {
  const FT_BBox& b = ftFace_->bbox;
  return {static_cast<double>(b.xMin) * scale_, static_cast<double>(b.yMin) * scale_,
          static_cast<double>(b.xMax) * scale_, static_cast<double>(b.yMax) * scale_};
}

// Glyph 0 is the "missing" box, so a character mapped to it counts as absent.
bool StampFont::Has(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(hbFont_, c, &glyph) != 0 && glyph != 0;
}

// No scale is ever set on hbFont_, so HarfBuzz answers in font units and scale_ can be applied
// directly.
double StampFont::Advance(unsigned glyph) const {
  return hb_font_get_glyph_h_advance(hbFont_, glyph) * scale_;
}

unsigned StampFont::CidOf(unsigned glyph) const {
  if (!cidKeyed_) return glyph;
  FT_UInt cid = 0;
  // A glyph without a CID falls back to CID 0, the "missing" glyph.
  return FT_Get_CID_From_Glyph_Index(ftFace_, glyph, &cid) == 0 ? cid : 0;
}

bool StampFont::PrepareManySubsets() {
  if (preparedFace_ != nullptr) return true;
  // hb_subset_preprocess hands back its own argument when it fails: without
  // a reference of its own in HarfBuzz 6, with one in later versions. Given
  // a face of its own, told when that face is gone, either is released.
  BlobPtr blob(hb_face_reference_blob(hbFace_));
  // The blob is the whole file, possibly a collection, so the face index has to be given again.
  hb_face_t* source = hb_face_create(blob.get(), static_cast<unsigned>(face_.index));
  static hb_user_data_key_t goneKey;
  bool gone = false;
  // HarfBuzz runs this callback when the last reference to source is dropped, which is what sets
  // gone.
  hb_face_set_user_data(
      source, &goneKey, &gone, [](void* flag) { *static_cast<bool*>(flag) = true; }, false);
  hb_face_t* prepared = hb_subset_preprocess(source);
  // The loop goes round once when the local reference is the only one, and twice when the failed
  // call added another. Stopping at gone avoids both a leak and a release too many.
  if (prepared == nullptr || prepared == source) {
    while (!gone) hb_face_destroy(source);
    return false;
  }
  hb_face_destroy(source);
  // Glyph numbers are kept; a face that lost any cannot stand in.
  if (hb_face_get_glyph_count(prepared) != hb_face_get_glyph_count(hbFace_)) {
    hb_face_destroy(prepared);
    return false;
  }
  preparedFace_ = prepared;
  return true;
}

// Plans the subset and carries it out in two steps instead of one call, because the plan holds the
// map from old to new glyph numbers that is read afterwards. A failure at any step gives nothing,
// so callers never see a partial subset.
std::optional<StampFont::Subset> StampFont::MakeSubset(const std::set<unsigned>& glyphs,
                                                       From from) const {
  hb_face_t* const source =
      from == From::Prepared && preparedFace_ != nullptr ? preparedFace_ : hbFace_;
  InputPtr input(hb_subset_input_create_or_fail());
  if (!input) return std::nullopt;
  hb_set_t* keep = hb_subset_input_glyph_set(input.get());
  hb_set_add(keep, 0);
  for (unsigned g : glyphs) hb_set_add(keep, g);
  // No characters are requested, so glyphs come in through the glyph set and, for composites,
  // through the parts HarfBuzz adds itself.
  hb_set_clear(hb_subset_input_unicode_set(input.get()));
  // A PDF reader draws the glyphs it is given: no layout, no hinting.
  hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag :
       {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
        HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
        HB_TAG('V', 'O', 'R', 'G'), HB_TAG('D', 'S', 'I', 'G')}) {
    hb_set_add(drop, tag);
  }
  unsigned flags = HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
  // A CFF that is not CID-keyed is addressed by glyph number in the PDF.
  if (outlines_ == Outlines::Cff && !cidKeyed_) flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
  hb_subset_input_set_flags(input.get(), flags);
  PlanPtr plan(hb_subset_plan_create_or_fail(source, input.get()));
  if (!plan) return std::nullopt;
  FacePtr result(hb_subset_plan_execute_or_fail(plan.get()));
  if (!result) return std::nullopt;
  Subset subset;
  const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  for (unsigned g : glyphs) {
    const hb_codepoint_t mapped = hb_map_get(map, g);
    // A requested glyph that the plan did not keep, such as a number past the face's last glyph,
    // gets no entry, so callers must not assume that all they asked for is in the map.
    if (mapped != HB_MAP_VALUE_INVALID) subset.newGlyph[g] = mapped;
  }
  // Entered even when the caller did not list glyph 0, since it is always in the subset.
  subset.newGlyph[0] = 0;
  if (outlines_ == Outlines::Cff) {
    BlobPtr cff(hb_face_reference_table(result.get(), kCff));
    subset.bytes = BlobBytes(cff.get());
  } else {
    BlobPtr file(hb_face_reference_blob(result.get()));
    subset.bytes = BlobBytes(file.get());
  }
  if (subset.bytes.empty()) return std::nullopt;
  return subset;
}

// Cuts the text first where the embedding level changes, then inside each level where another
// script begins. Two Latin letters, a blank and two Greek letters, all at level 0, give a Latin
// run with start 0 and length 3 and a Greek one with start 3 and length 2: the blank stays with
// the letters before it. The runs follow each other without gaps and cover the whole text.
std::vector<TextRun> SplitRuns(const std::u32string& text) {
  std::vector<TextRun> runs;
  const std::size_t n = text.size();
  if (n == 0) return runs;
  // Level 0 everywhere means plain left to right, which is what text too long for the analysis
  // below keeps.
  std::vector<FriBidiLevel> levels(n, 0);
  if (n < (std::size_t{1} << 24)) {
    const auto length = static_cast<FriBidiStrIndex>(n);
    const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bidi_types(chars, length, types.data());
    // Bracket types are worked out from the bidi types, so the call above has to come first.
    fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // The call returns the highest level plus one, so 0 means failure, and whatever it left in
    // levels is then wiped.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0) {
      std::fill(levels.begin(), levels.end(), 0);
    }
  }
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(n);
  for (std::size_t i = 0; i < n; ++i) scripts[i] = hb_unicode_script(unicode, text[i]);

  for (std::size_t start = 0; start < n;) {
    // One level at a time; scripts resolved within it.
    std::size_t end = start;
    while (end < n && levels[end] == levels[start]) ++end;
    hb_script_t current = HB_SCRIPT_COMMON;
    // Looks ahead for the first real script, so that an opening bracket or digit at the start is
    // shaped with the letters after it. The search stops at the end of the level.
    for (std::size_t i = start; i < end; ++i) {
      if (!IsCommonScript(scripts[i])) {
        current = scripts[i];
        break;
      }
    }
    if (IsCommonScript(current)) current = HB_SCRIPT_LATIN;  // digits and blanks alone
    std::size_t runStart = start;
    for (std::size_t i = start; i < end; ++i) {
      const hb_script_t s = scripts[i];
      if (IsCommonScript(s) || s == current) continue;
      // Never empty: current starts as the script of the first real character, so a differing one
      // can only turn up after runStart.
      runs.push_back(TextRun{runStart, i - runStart, levels[start], current});
      runStart = i;
      current = s;
    }
    runs.push_back(TextRun{runStart, end - runStart, levels[start], current});
    start = end;
  }
  return runs;
}

// Returns indices into levels. From the highest level down to the lowest odd one, every stretch at
// or above that level is reversed. For levels {1, 2, 2} the pass at 2 gives {0, 2, 1} and the pass
// at 1 turns the whole row into {1, 2, 0}: the level 2 pair reads left to right again and stands
// left of the level 1 run.
std::vector<std::size_t> VisualOrder(const std::vector<int>& levels) {
  std::vector<std::size_t> order(levels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return order;
  const int highest = *std::max_element(levels.begin(), levels.end());
  // Without an odd level this stays above highest, so no pass is made and the logical order
  // stands.
  int lowestOdd = highest + 1;
  for (int l : levels) {
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  }
  for (int level = highest; level >= lowestOdd; --level) {
    for (std::size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

double GlyphRun::Advance() const {
  double sum = 0;
  for (const ShapedGlyph& g : glyphs) sum += g.advance;
  return sum;
}

double ShapedText::Advance() const {
  double sum = 0;
  for (const GlyphRun& r : runs) sum += r.Advance();
  return sum;
}

StampShaper::StampShaper() {
  // With a null library, Shape returns an empty result and no font is ever opened.
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

StampShaper::~StampShaper() {
  fonts_.clear();  // faces go before their library
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

// Walks fontconfig's ranking and opens faces not tried before. With `whole` a face must cover all
// of chars; otherwise having the first character is enough, so chars must not be empty then. Faces
// that open but do not fit stay in fonts_, where later texts may find them useful.
const StampFont* StampShaper::Lookup(const std::u32string& chars, bool whole) {
  int opened = 0;
  for (const FontFace& face : FindFacesFor(chars)) {
    if (opened == kFacesPerLookup) break;
    // Covers faces that opened and faces that were refused; neither uses up the limit. Both
    // callers search fonts_ before coming here, so passing over an open face loses nothing.
    if (!triedFaces_.insert({face.path, face.index}).second) continue;
    auto font = StampFont::Open(library_, face);
    if (!font) continue;
    ++opened;
    fonts_.push_back(std::move(font));
    const StampFont* added = fonts_.back().get();
    if (whole ? Covers(*added, chars) : added->Has(chars.front())) return added;
  }
  return nullptr;
}

// Finds one font for the whole run. Null is an ordinary answer that sends Shape to the search by
// character.
const StampFont* StampShaper::FontForRun(const std::u32string& chars) {
  if (!arialLooked_) {
    arialLooked_ = true;
    if (const std::optional<FontFace> face = FindArialFace()) {
      // Noted before the attempt to open it, so that Lookup does not try the same face again if it
      // fails.
      triedFaces_.insert({face->path, face->index});
      if (auto font = StampFont::Open(library_, *face)) {
        fonts_.push_back(std::move(font));
        // The vector holds unique_ptrs, so this pointer stays good when fonts_ grows and moves its
        // elements.
        arial_ = fonts_.back().get();
      }
    }
  }
  // The Arial face first, then the faces of the document, then the best
  // that fontconfig offers.
  if (arial_ != nullptr && Covers(*arial_, chars)) return arial_;
  for (const auto& font : fonts_) {
    if (Covers(*font, chars)) return font.get();
  }
  // fontconfig is asked once a text, and not at all for a text holding a
  // character no face has.
  const auto known = runFontOf_.find(chars);
  // The open fonts were searched before this table, so a remembered null cannot hide a suitable
  // face that was opened since.
  if (known != runFontOf_.end()) return known->second;
  const bool hopeless = std::any_of(chars.begin(), chars.end(), [&](char32_t c) {
    const auto f = fontOf_.find(c);
    return f != fontOf_.end() && f->second == nullptr;
  });
  const StampFont* found = hopeless ? nullptr : Lookup(chars, true);
  // Once the table is full, new answers are not stored; the old entries stay and nothing is
  // evicted.
  if (runFontOf_.size() < kRunsRemembered) runFontOf_.emplace(chars, found);
  return found;
}

// Relies on FontForRun having been called before, since that is where arial_ is set; Shape keeps
// to this order. The answer, null included, is remembered for the life of the shaper.
const StampFont* StampShaper::FontForCharacter(char32_t c) {
  const auto known = fontOf_.find(c);
  if (known != fontOf_.end()) return known->second;
  const StampFont* found = nullptr;
  if (arial_ != nullptr && arial_->Has(c)) found = arial_;
  for (std::size_t i = 0; found == nullptr && i < fonts_.size(); ++i) {
    if (fonts_[i]->Has(c)) found = fonts_[i].get();
  }
  if (found == nullptr) found = Lookup(std::u32string(1, c), false);
  fontOf_.emplace(c, found);
  return found;
}

ShapedText StampShaper::Shape(const std::u32string& typed) {
  ShapedText shaped;
  std::u32string text;
  for (char32_t c : typed) {
    if (!IsStampControl(c)) text.push_back(c);
  }
  if (text.empty() || library_ == nullptr) return shaped;

  // The face of every character, run by run.
  struct Segment {
    std::size_t start = 0;
    std::size_t length = 0;
    int level = 0;
    std::uint32_t script = 0;
    const StampFont* font = nullptr;
  };
  std::vector<Segment> segments;
  for (const TextRun& run : SplitRuns(text)) {
    const std::u32string chars = text.substr(run.start, run.length);
    const StampFont* whole = FontForRun(chars);
    // With a font for the whole run, every slot gets it and the grouping below yields a single
    // segment.
    std::vector<const StampFont*> fontOf(run.length, whole);
    if (whole == nullptr) {
      // Character by character; an ignorable one goes with its neighbour.
      const StampFont* previous = nullptr;
      for (std::size_t i = 0; i < run.length; ++i) {
        const char32_t c = chars[i];
        // With no font before it, at the start of a run or after a missing character, an ignorable
        // one is looked up like the rest. If that fails it is dropped without being reported as
        // missing.
        if (Ignorable(c) && previous != nullptr) {
          fontOf[i] = previous;
          continue;
        }
        fontOf[i] = FontForCharacter(c);
        if (fontOf[i] == nullptr && !Ignorable(c)) {
          if (shaped.missing.find(c) == std::u32string::npos) shaped.missing.push_back(c);
        }
        previous = fontOf[i];
      }
    }
    for (std::size_t i = 0; i < run.length;) {
      std::size_t j = i;
      while (j < run.length && fontOf[j] == fontOf[i]) ++j;
      // Characters without a font form a group that is skipped here. Its neighbours become
      // separate segments even when they share a font.
      if (fontOf[i] != nullptr) {
        segments.push_back(Segment{run.start + i, j - i, run.level, run.script, fontOf[i]});
      }
      i = j;
    }
  }

  std::vector<int> levels;
  levels.reserve(segments.size());
  for (const Segment& s : segments) levels.push_back(s.level);
  BufferPtr buffer(hb_buffer_create());
  // Whole segments are all that needs ordering: HarfBuzz returns the glyphs of a right-to-left
  // segment already in left-to-right visual order.
  for (std::size_t index : VisualOrder(levels)) {
    const Segment& segment = segments[index];
    // One buffer serves all segments, so direction, script and flags are set again after each
    // clearing.
    hb_buffer_clear_contents(buffer.get());
    // The whole text is the context, so letters join across font changes.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(segment.start),
                        static_cast<int>(segment.length));
    const bool rtl = segment.level % 2 == 1;
    hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), static_cast<hb_script_t>(segment.script));
    hb_buffer_set_flags(buffer.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape(segment.font->hb(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    // Each cluster's characters reach to the next cluster's first.
    std::vector<std::size_t> starts;
    // Clusters are indices into the whole text, not into the segment, so they can be compared with
    // segment.start and used on text directly.
    for (unsigned i = 0; i < count; ++i) starts.push_back(info[i].cluster);
    // Sorted because clusters run downwards in right-to-left segments. Say the glyphs have
    // clusters 5, 3, 3 and the segment ends at 7: starts becomes {3, 5}, the first glyph gets
    // characters 5 and 6, the second gets 3 and 4, and the third gets an empty text because its
    // cluster is already told. Each character is thus handed out once, which keeps text taken from
    // the glyphs free of repeats.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<bool> told(starts.size(), false);
    const double scale = 1000.0 / hb_face_get_upem(hb_font_get_face(segment.font->hb()));
    GlyphRun run;
    run.font = segment.font;
    run.rightToLeft = rtl;
    for (unsigned i = 0; i < count; ++i) {
      ShapedGlyph g;
      g.glyph = info[i].codepoint;
      g.advance = pos[i].x_advance * scale;
      g.xOffset = pos[i].x_offset * scale;
      g.yOffset = pos[i].y_offset * scale;
      const auto at = static_cast<std::size_t>(
          std::lower_bound(starts.begin(), starts.end(), info[i].cluster) - starts.begin());
      if (!told[at]) {
        told[at] = true;
        const std::size_t end =
            at + 1 < starts.size() ? starts[at + 1] : segment.start + segment.length;
        g.text = text.substr(starts[at], end - starts[at]);
      }
      run.glyphs.push_back(std::move(g));
    }
    shaped.runs.push_back(std::move(run));
  }
  return shaped;
}

}  // namespace tessaly
