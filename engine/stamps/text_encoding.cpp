/*
 * Converts text between UTF-8, code points and PDFDocEncoding bytes. DecodeUtf8 never fails but
 * substitutes U+FFFD, whereas EncodePdfDoc gives up on the whole text at the first character it
 * cannot code. EncodePdfDoc has no table of its own: it inverts PdfDocToUnicode by trying bytes,
 * so a change to the tables reaches both directions.
 */
#include "engine/stamps/text_encoding.h"

#include <array>
#include <cstddef>

namespace tessaly {

namespace {

// PDFDocEncoding where it differs from ISO Latin-1: 0x18..0x1F, 0x80..0xA0.
constexpr std::array<char32_t, 8> kPdfDoc18 = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                               0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte - 0x80; the zero entry marks 0x9F as undefined.
constexpr std::array<char32_t, 33> kPdfDoc80 = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

}  // namespace

std::u32string DecodeUtf8(const std::string& utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    // Smallest code point allowed for this length. It rejects overlong forms: C0 80 decodes to 0,
    // below 0x80, and becomes U+FFFD.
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
    // A truncated or broken sequence gives one U+FFFD for the lead byte and
    // the continuation bytes that follow it.
    std::size_t k = 1;
    for (; k <= extra && i + k < utf8.size(); ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) break;
      c = (c << 6) | (b & 0x3Fu);
    }
    // `k` is the number of bytes consumed. For E2 82 41 the loop stops with k = 2, so one U+FFFD
    // is written and 41 is then read as "A".
    if (k <= extra || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      i += k;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

char32_t PdfDocToUnicode(unsigned char byte) {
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
    // Zero is also the mark for undefined bytes, so it would match one of them below.
    if (c == 0) return std::nullopt;
    // Most Latin-1 characters are their own byte. U+00A0 is not, as byte 0xA0 means U+20AC.
    if (c < 0x100 && PdfDocToUnicode(static_cast<unsigned char>(c)) == c) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    // Covers both tables; U+20AC is found at the last byte, 0xA0.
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
