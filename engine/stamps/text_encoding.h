// Text encodings shared by the PDF strings and the stamps: UTF-8 decoding
// and PDFDocEncoding.
#pragma once

#include <optional>
#include <string>

namespace tessaly {

// UTF-8 to code points; each invalid or truncated sequence becomes one U+FFFD.
std::u32string DecodeUtf8(const std::string& utf8);

// The PDFDocEncoding bytes of `text`, or nothing when a character has no
// code there. Tab, line feed and carriage return keep their codes.
std::optional<std::string> EncodePdfDoc(const std::u32string& text);

// Unicode value of a PDFDocEncoding byte (0 for an undefined one).
char32_t PdfDocToUnicode(unsigned char byte);

}  // namespace tessaly
