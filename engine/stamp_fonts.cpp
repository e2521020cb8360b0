/*
 * Asks fontconfig for usable TrueType files and turns stamp text from UTF-8 into code points and
 * PDFDocEncoding bytes. Both finders build a request, apply the configuration's substitutions and
 * then filter the answer, since fontconfig offers near matches rather than failing. The text
 * functions do not need fontconfig, and the encoder searches PdfDocToUnicode backwards instead of
 * keeping a second table.
 */
#include "engine/stamp_fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_STAMPS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_STAMPS_ASAN 1
#endif

#ifdef TESSALY_STAMPS_ASAN
// fontconfig 2.14 allocates part of its configuration on first use and never
// frees it; releasing it (FcFini) is not safe while anything else in the
// process may use fontconfig. Tell the leak checker so.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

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

// Copies the n-th value, because fontconfig's pointer belongs to the pattern and dies with it. A
// missing value gives an empty string.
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

// A pattern can list several family names, such as localized ones, so n runs until no value is
// left.
bool HasFamily(const FcPattern* p, const char* family) {
  for (int n = 0;; ++n) {
    FcChar8* value = nullptr;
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
  // The fallback of -1 makes a missing slant or weight fail, while a missing index passes as 0.
  // The index must be 0 because the face returned below is always given as 0.
  if (!HasFamily(match.get(), family) || !IsTrueTypeFile(match.get()) ||
      GetInt(match.get(), FC_SLANT, -1) != FC_SLANT_ROMAN || weight < FC_WEIGHT_BOOK ||
      weight > FC_WEIGHT_MEDIUM || GetInt(match.get(), FC_INDEX, 0) != 0) {
    return std::nullopt;
  }
  return FontFace{GetString(match.get(), FC_FILE), 0, family};
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// PDFDocEncoding where it differs from ISO Latin-1: 0x18..0x1F, 0x80..0xA0.
constexpr std::array<char32_t, 8> kPdfDoc18 = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                               0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<char32_t, 33> kPdfDoc80 = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

}  // namespace

// Where the configuration answers Arial with Liberation Sans, HasFamily turns that down, so the
// substitute is asked for by its own name.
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
  FcPatternAddString(pattern.get(), FC_FONTFORMAT, Fc("TrueType"));
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return faces;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off, so faces that add no new characters to those before them stay in
  // the list.
  FontSetPtr set(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  if (!set) return faces;
  for (int i = 0; i < set->nfont; ++i) {
    const FcPattern* font = set->fonts[i];
    FcBool outline = FcFalse;
    // Sorting ranks faces by the request but does not exclude any for their format, so format and
    // outline are tested on each one.
    if (!IsTrueTypeFile(font) || FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch ||
        !outline) {
      continue;
    }
    faces.push_back(FontFace{GetString(font, FC_FILE), GetInt(font, FC_INDEX, 0),
                             GetString(font, FC_FAMILY)});
  }
  return faces;
}

std::u32string DecodeUtf8(const std::string& utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes; anything lower is an overlong form. C0
    // 80 decodes to 0, below 0x80, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07u;
      least = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The whole sequence must lie inside the string before its bytes are read: a three-byte lead
    // at i = 0 in a two-byte string fails, as 0 + 2 < 2 is false.
    bool ok = i + extra < utf8.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
      } else {
        c = (c << 6) | (b & 0x3Fu);
      }
    }
    // Surrogates and values past the end of Unicode are refused too. Only one byte is skipped, so
    // a valid character right after a broken lead is still read.
    if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

char32_t PdfDocToUnicode(unsigned char byte) {
  // The tables come before the control test, because 0x18 to 0x1F are accents in this encoding and
  // would otherwise give 0.
  if (byte >= 0x18 && byte <= 0x1F) return kPdfDoc18[byte - 0x18u];
  if (byte >= 0x80 && byte <= 0xA0) return kPdfDoc80[byte - 0x80u];
  if (byte == 0x7F || byte == 0xAD) return 0;
  if (byte < 0x20) return byte == 0x09 || byte == 0x0A || byte == 0x0D ? byte : 0;
  return byte;
}

std::optional<std::string> EncodePdfDoc(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // PdfDocToUnicode answers 0 for undefined bytes, so U+0000 has to be turned away before it
    // matches one of them.
    if (c == 0) return std::nullopt;
    // A code below 0x100 can mean something else in PDFDocEncoding: byte 0xA0 is the euro sign, so
    // U+00A0 fails here and in the search, and the whole text is refused.
    if (c < 0x100 && PdfDocToUnicode(static_cast<unsigned char>(c)) == c) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    // The range spans both tables; defined bytes outside it equal their Unicode value and were
    // taken above. U+0141 is found at 0x95.
    for (unsigned byte = 0x18; byte <= 0xA0 && !found; ++byte) {
      if (PdfDocToUnicode(static_cast<unsigned char>(byte)) == c) {
        out.push_back(static_cast<char>(byte));
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

}  // namespace tessaly
