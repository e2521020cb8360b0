// Text as a PDF text string (pdf_output.h).
#include <cstring>
#include <optional>
#include <string>

#include "engine/pdf/pdf_output.h"
#include "engine/stamps/text_encoding.h"

namespace tessaly {

std::string PdfTextStringBytes(const std::string& utf8) {
  const std::u32string cps = DecodeUtf8(utf8);
  const std::optional<std::string> encoded = EncodePdfDoc(cps);
  const bool fits = encoded.has_value();
  const std::string doc = encoded.value_or(std::string());
  // Bytes that open like a byte-order mark would be read as one.
  auto startsWith = [&doc](const char* mark, size_t n) {
    return doc.size() >= n && std::memcmp(doc.data(), mark, n) == 0;
  };
  // The text "þÿ" fits PDFDocEncoding as the bytes FE FF, yet it must take the UTF-16 path below,
  // or a reader would drop both letters as a mark.
  if (fits && !startsWith("\xFE\xFF", 2) && !startsWith("\xFF\xFE", 2) &&
      !startsWith("\xEF\xBB\xBF", 3)) {
    return doc;
  }
  std::string out = "\xFE\xFF";
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  for (char32_t cp : cps) {
    // UTF-16 needs a surrogate pair here: U+1F600 leaves v = 0xF600, whose top ten bits give D83D
    // and low ten bits DE00, written high byte first.
    if (cp >= 0x10000) {
      const uint32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace tessaly
