// Stamp text shaped with the installed fonts: any bytes, read as UTF-8,
// go through the directional and script runs, the face of each run (with
// fallback character by character), HarfBuzz and hb-subset. Each glyph
// must come from its face, stand only for characters of the text, have
// finite placement, and every face used must give a subset that holds all
// its glyphs. hb-subset gives the same subset for the same face and glyphs,
// so a glyph set already cut from a face is not cut again. Each face used is
// prepared for many subsets once; the first set of each face, and one new
// set in sixteen (chosen by its glyphs, so an input always gets the same
// checks), are cut from the file's face as well, and the two subsets must
// be the same.
#include <hb.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/stamps/stamp_shaping.h"
#include "engine/stamps/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  // A header or footer line is short; longer texts only slow the search
  // (each input's shaping and new glyph sets grow with it).
  if (size > 256) return -1;
  // The faces stay open from one input to the next, as they do for the
  // pages of one document.
  static StampShaper* const shaper = new StampShaper();
  const std::u32string text = DecodeUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const ShapedText shaped = shaper->Shape(text);
  const std::set<char32_t> typed(text.begin(), text.end());
  std::map<const StampFont*, std::set<unsigned>> used;
  for (const GlyphRun& run : shaped.runs) {
    if (run.font == nullptr) std::abort();
    const unsigned glyphs = hb_face_get_glyph_count(hb_font_get_face(run.font->hb()));
    for (const ShapedGlyph& g : run.glyphs) {
      if (g.glyph >= glyphs) std::abort();
      if (!std::isfinite(g.advance) || !std::isfinite(g.xOffset) || !std::isfinite(g.yOffset)) {
        std::abort();
      }
      for (char32_t c : g.text) {
        if (typed.count(c) == 0 || IsStampControl(c)) std::abort();
      }
      used[run.font].insert(g.glyph);
    }
  }
  for (char32_t c : shaped.missing) {
    if (typed.count(c) == 0) std::abort();
  }
  static std::set<const StampFont*> prepared;
  // Most inputs give a face a glyph set an earlier one gave it.
  constexpr std::size_t kSetsRemembered = 1 << 16;
  static std::set<std::pair<const StampFont*, std::set<unsigned>>> cut;
  for (const auto& [font, glyphs] : used) {
    auto key = std::make_pair(font, glyphs);
    if (cut.count(key) != 0) continue;
    if (cut.size() < kSetsRemembered) cut.insert(std::move(key));
    const bool fresh = prepared.insert(font).second;
    std::uint32_t hash = 2166136261u;
    for (unsigned g : glyphs) hash = (hash ^ g) * 16777619u;
    std::optional<StampFont::Subset> fromFile;
    if (fresh || hash % 16 == 0) {
      fromFile = font->MakeSubset(glyphs, StampFont::From::File);
      if (!fromFile) std::abort();
    }
    if (fresh) {
      for (const auto& open : shaper->fonts()) {
        if (open.get() == font) open->PrepareManySubsets();
      }
    }
    const auto subset = font->MakeSubset(glyphs);
    if (!subset) std::abort();
    for (unsigned g : glyphs) {
      if (subset->newGlyph.count(g) == 0) std::abort();
    }
    if (fromFile && (fromFile->bytes != subset->bytes || fromFile->newGlyph != subset->newGlyph)) {
      std::abort();
    }
  }
  return 0;
}
