// Fonts and text encodings for the stamps: finding font files through
// fontconfig, decoding UTF-8 and encoding text in PDFDocEncoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

struct FontFace {
  std::string path;
  int index = 0;       // face within a collection
  std::string family;  // as fontconfig names it
};

// The regular face of Arial, or else of the metric-compatible Liberation
// Sans; nothing when neither is installed as a TrueType file.
std::optional<FontFace> FindArialFace();

// Scalable TrueType faces, best match first, for text holding `chars`
// (controls are ignored). Faces that cover only part of it are included.
std::vector<FontFace> FindFacesFor(const std::u32string& chars);

// UTF-8 to code points; each byte of an invalid sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);

// The PDFDocEncoding bytes of `text`, or nothing when a character has no
// code there. Tab, line feed and carriage return keep their codes.
std::optional<std::string> EncodePdfDoc(const std::u32string& text);

// Unicode value of a PDFDocEncoding byte (0 for an undefined one).
char32_t PdfDocToUnicode(unsigned char byte);

}  // namespace tessaly
