/*
 * Asks fontconfig for font files in two ways: one family in its upright regular face, or a ranked
 * list of faces for a set of characters. Both build a pattern, run it through the configured and
 * default substitutions, pass it to a match or sort call, and then filter the answer, since
 * fontconfig's replies are suggestions. The fontconfig objects sit in unique_ptr wrappers, so
 * early returns release them, and results are copied out as plain path, index and family values.
 */
#include "engine/stamps/stamp_fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>

#include "engine/stamps/fontconfig_leaks.h"

namespace tessaly {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using CharSetPtr = std::unique_ptr<FcCharSet, CharSetDeleter>;

const char* Utf8(const FcChar8* s) { return reinterpret_cast<const char*>(s); }
const FcChar8* Fc(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// Returns a copy, because the string fontconfig hands out belongs to the pattern and goes away
// with it. A missing property gives an empty string.
std::string GetString(const FcPattern* p, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, n, &value) != FcResultMatch || value == nullptr) return {};
  return Utf8(value);
}

int GetInt(const FcPattern* p, const char* object, int fallback) {
  int value = 0;
  return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool IsTrueTypeFile(const FcPattern* p) {
  return GetString(p, FC_FONTFORMAT) == "TrueType" && !GetString(p, FC_FILE).empty();
}

// TrueType or CFF (OpenType) outlines in a file.
bool IsOutlineFile(const FcPattern* p) {
  const std::string format = GetString(p, FC_FONTFORMAT);
  return (format == "TrueType" || format == "CFF") && !GetString(p, FC_FILE).empty();
}

bool HasFamily(const FcPattern* p, const char* family) {
  for (int n = 0;; ++n) {
    FcChar8* value = nullptr;
    // A face can carry several family names, for instance in other languages, so values are tried
    // by rising index until fontconfig has no more.
    if (FcPatternGetString(p, FC_FAMILY, n, &value) != FcResultMatch) return false;
    if (FcStrCmpIgnoreCase(value, Fc(family)) == 0) return true;
  }
}

std::optional<FontFace> MatchRegularFamily(const char* family) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, Fc(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;
  // fontconfig answers every request with something; only the family
  // asked for will do, in its upright regular face, as a plain TrueType file.
  const int weight = GetInt(match.get(), FC_WEIGHT, -1);
  // A missing weight or slant reads as -1 and fails these tests, while a missing index counts as
  // 0, the first face of the file.
  if (!HasFamily(match.get(), family) || !IsTrueTypeFile(match.get()) ||
      GetInt(match.get(), FC_SLANT, -1) != FC_SLANT_ROMAN || weight < FC_WEIGHT_BOOK ||
      weight > FC_WEIGHT_MEDIUM || GetInt(match.get(), FC_INDEX, 0) != 0) {
    return std::nullopt;
  }
  return FontFace{GetString(match.get(), FC_FILE), 0, family};
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::optional<FontFace> FindArialFace() {
  if (auto face = MatchRegularFamily("Arial")) return face;
  return MatchRegularFamily("Liberation Sans");
}

std::vector<FontFace> FindFacesFor(const std::u32string& chars) {
  std::vector<FontFace> faces;
  CharSetPtr charset(FcCharSetCreate());
  PatternPtr pattern(FcPatternCreate());
  if (!charset || !pattern) return faces;
  for (char32_t c : chars) {
    if (!IsControl(c)) FcCharSetAddChar(charset.get(), c);
  }
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return faces;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off: fontconfig would otherwise drop faces that add no characters to
  // those ranked before them, and one of these may be the face that covers the whole text alone.
  FontSetPtr set(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  if (!set) return faces;
  for (int i = 0; i < set->nfont; ++i) {
    const FcPattern* font = set->fonts[i];
    FcBool outline = FcFalse;
    // A face without the outline property is skipped like one that says false.
    if (!IsOutlineFile(font) || FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch ||
        !outline) {
      continue;
    }
    faces.push_back(
        FontFace{GetString(font, FC_FILE), GetInt(font, FC_INDEX, 0), GetString(font, FC_FAMILY)});
  }
  return faces;
}

}  // namespace tessaly
