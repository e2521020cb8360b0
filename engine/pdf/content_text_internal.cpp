/*
 * Builds the ASCII text of numbers, hex strings and ToUnicode maps by appending to strings.
 * ToUnicodeCMap sets the frame and blocks of a map, Utf16Hex turns each entry's text into code
 * units, and AppendHex writes the digits of both codes and units. Nothing is shared between calls.
 */
#include "engine/pdf/content_text_internal.h"

#include <algorithm>
#include <charconv>

namespace tessaly::internal {

std::string Fixed3(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  // A value whose digits overflow the buffer becomes zero.
  if (ec != std::errc()) return "0.000";
  std::string s(buffer, end);
  // -0.0004 rounds to "-0.000", hence the comparison after formatting.
  return s == "-0.000" ? "0.000" : s;
}

void AppendHex(std::string& out, unsigned v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kDigits[(v >> shift) & 0xF]);
}

std::string Utf16Hex(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
      const char32_t v = c - 0x10000;
      AppendHex(out, 0xD800 + (v >> 10), 4);
      AppendHex(out, 0xDC00 + (v & 0x3FF), 4);
    } else {
      AppendHex(out, c, 4);
    }
  }
  return out;
}

std::string ToUnicodeCMap(int codeBytes,
                          const std::vector<std::pair<unsigned, std::u32string>>& entries) {
  std::string low, high;
  AppendHex(low, 0, 2 * codeBytes);
  // Four-byte codes are a separate case because shifting a 32-bit unsigned by 32 is undefined; two
  // bytes give FFFF.
  AppendHex(high, codeBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * codeBytes)) - 1, 2 * codeBytes);
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<" +
      low + "> <" + high + ">\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so 250 make blocks of 100, 100 and 50.
  for (std::size_t start = 0; start < entries.size(); start += 100) {
    const std::size_t end = std::min(entries.size(), start + 100);
    cmap += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t k = start; k < end; ++k) {
      cmap += "<";
      AppendHex(cmap, entries[k].first, 2 * codeBytes);
      cmap += "> <" + Utf16Hex(entries[k].second) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

}  // namespace tessaly::internal
