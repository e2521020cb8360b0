/*
 * Turns recognised words into invisible PDF text and makes the fonts it needs. DrawTextLayer asks
 * TextLayerContent for the operators, which gets them from TextLayerOperators and wraps them in q
 * and Q. TextLayerOperators first numbers the distinct characters, has CreateFont make a font for
 * each run of 255, then places the words with LayWord. A character's number fixes both its font
 * and its code, so both passes must split the numbers alike. With no characters, an empty string
 * passes up and no objects are created.
 */
#include "engine/pdf/text_layer.h"

#include <podofo/podofo.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "engine/pdf/content_text_internal.h"
#include "engine/stamps/text_encoding.h"

namespace tessaly {
namespace {

using namespace PoDoFo;
using internal::AppendHex;
using internal::Fixed3;

constexpr unsigned kCodesPerFont = 255;  // codes 1 .. 255

// One font of the layer: its characters, code 1 first.
void CreateFont(PdfDocument& document, PdfCanvas& page, const std::string& name,
                const std::vector<char32_t>& characters, PdfObject* glyph) {
  PdfVecObjects& objects = *document.GetObjects();
  PdfObject* font = objects.CreateObject("Font");
  PdfDictionary& d = font->GetDictionary();
  d.AddKey("Subtype", PdfName("Type3"));
  PdfArray bbox;
  for (int v : {0, 0, 1000, 1000}) bbox.push_back(PdfVariant(static_cast<pdf_int64>(v)));
  d.AddKey("FontBBox", bbox);
  PdfArray matrix;
  // Maps 1000 glyph units to one unit of text space; the division by 1000 in TextLayerOperators
  // relies on it.
  for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0}) matrix.push_back(PdfVariant(v));
  d.AddKey("FontMatrix", matrix);
  PdfDictionary procs;
  PdfArray differences;
  differences.push_back(PdfVariant(static_cast<pdf_int64>(1)));
  PdfArray widths;
  for (size_t i = 0; i < characters.size(); ++i) {
    const std::string glyphName = std::string("g").append(std::to_string(i + 1));
    // All names share one glyph procedure, so only the ToUnicode map tells the characters apart.
    procs.AddKey(PdfName(glyphName), glyph->Reference());
    differences.push_back(PdfName(glyphName));
    widths.push_back(PdfVariant(static_cast<pdf_int64>(kTextLayerGlyphWidth)));
  }
  d.AddKey("CharProcs", procs);
  PdfDictionary encoding;
  encoding.AddKey("Type", PdfName("Encoding"));
  encoding.AddKey("Differences", differences);
  d.AddKey("Encoding", encoding);
  d.AddKey("FirstChar", PdfVariant(static_cast<pdf_int64>(1)));
  d.AddKey("LastChar", PdfVariant(static_cast<pdf_int64>(characters.size())));
  d.AddKey("Widths", widths);
  d.AddKey("Resources", PdfDictionary());

  std::vector<std::pair<unsigned, std::u32string>> mapped;
  for (size_t k = 0; k < characters.size(); ++k) {
    // Code k + 1 must agree with the Differences array above and with the codes TextLayerOperators
    // writes, or copied text comes out wrong.
    mapped.emplace_back(static_cast<unsigned>(k + 1), std::u32string(1, characters[k]));
  }
  const std::string cmap = internal::ToUnicodeCMap(1, mapped);
  PdfObject* toUnicode = objects.CreateObject();
  toUnicode->GetStream()->Set(cmap.data(), static_cast<pdf_long>(cmap.size()));
  d.AddKey("ToUnicode", toUnicode->Reference());
  page.AddResource(PdfName(name), font->Reference(), PdfName("Font"));
}

}  // namespace

LaidWord LayWord(const RecognisedWord& word, const RecognisedText& text, double x, double y,
                 double w, double h) {
  LaidWord laid;
  // Avoids dividing by zero; the size of 0 returned makes TextLayerOperators skip the word.
  if (text.width == 0 || text.height == 0) return laid;
  const double sx = w / text.width;
  const double sy = h / text.height;
  laid.x = x + word.left * sx;
  // Pixel rows count down, page units up: with y = 0, h = 792, a picture 1584 high and bottom =
  // 1484, the baseline is 792 - 742 = 50.
  laid.baseline = y + h - word.bottom * sy;
  laid.size = (word.bottom - word.top) * sy;
  laid.width = (word.right - word.left) * sx;
  return laid;
}

std::string TextLayerOperators(PdfDocument& document, PdfCanvas& page, const RecognisedText& text,
                               double x, double y, double w, double h) {
  // Every distinct character gets a code: font k holds characters
  // 255 k + 1 .. 255 (k + 1), in the order they first appear.
  std::map<char32_t, unsigned> index;
  std::vector<char32_t> characters;
  std::vector<std::u32string> words;
  for (const RecognisedWord& word : text.words) {
    std::u32string chars;
    for (char32_t c : DecodeUtf8(word.text)) {
      if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') continue;
      chars.push_back(c);
      // A repeated character keeps its first number, so index[c] stays its position in
      // `characters`.
      if (index.emplace(c, static_cast<unsigned>(characters.size())).second)
        characters.push_back(c);
    }
    // Pushed even when empty, so that words[i] still belongs to text.words[i].
    words.push_back(std::move(chars));
  }
  if (characters.empty()) return {};
  const std::string prefix = "TessalyText";
  PdfObject* glyph = document.GetObjects()->CreateObject();
  const std::string glyphProgram = std::to_string(kTextLayerGlyphWidth) + " 0 d0\n";
  glyph->GetStream()->Set(glyphProgram.data(), static_cast<pdf_long>(glyphProgram.size()));
  // 300 characters give two fonts: numbers 0 to 254 in the first, 255 to 299 in the second.
  for (size_t start = 0, k = 0; start < characters.size(); start += kCodesPerFont, ++k) {
    const std::vector<char32_t> part(
        characters.begin() + static_cast<std::ptrdiff_t>(start),
        characters.begin() +
            static_cast<std::ptrdiff_t>(std::min(characters.size(), start + kCodesPerFont)));
    CreateFont(document, page, prefix + std::to_string(k + 1), part, glyph);
  }

  std::string ops = "BT\n3 Tr\n";
  for (size_t i = 0; i < words.size(); ++i) {
    const std::u32string& chars = words[i];
    if (chars.empty()) continue;
    const LaidWord laid = LayWord(text.words[i], text, x, y, w, h);
    // Written as negations so that NaN is skipped too; a zero size would make `natural` zero, the
    // divisor below.
    if (!(laid.size > 0) || !(laid.width > 0)) continue;
    // Four characters at size 12 run 24 units unscaled; a box 30 wide then gives a Tz of 125.
    const double natural =
        static_cast<double>(chars.size()) * laid.size * kTextLayerGlyphWidth / 1000.0;
    ops += Fixed3(100.0 * laid.width / natural) + " Tz\n";
    ops += "1 0 0 1 " + Fixed3(laid.x) + " " + Fixed3(laid.baseline) + " Tm\n";
    // Matches no font number, so a Tf comes before the word's first Tj.
    unsigned font = ~0u;
    std::string hex;
    auto flush = [&] {
      if (!hex.empty()) ops += "<" + hex + "> Tj\n";
      hex.clear();
    };
    for (char32_t c : chars) {
      const unsigned n = index[c];
      if (n / kCodesPerFont != font) {
        // Codes gathered so far belong to the previous font and must be shown before Tf changes
        // it.
        flush();
        font = n / kCodesPerFont;
        ops += "/" + prefix + std::to_string(font + 1) + " " + Fixed3(laid.size) + " Tf\n";
      }
      // Number 255 becomes code 1 of the second font.
      AppendHex(hex, n % kCodesPerFont + 1, 2);
    }
    flush();
  }
  ops += "ET\n";
  return ops;
}

std::string TextLayerContent(PdfDocument& document, PdfCanvas& page, const RecognisedText& text,
                             double x, double y, double w, double h, const PageTurn* turn) {
  const std::string ops = TextLayerOperators(document, page, text, x, y, w, h);
  if (ops.empty()) return {};
  std::string matrix;
  if (turn != nullptr) {
    for (double v : {turn->a, turn->b, turn->c, turn->d, turn->e, turn->f}) {
      char buffer[64];
      auto [end, ec] =
          std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
      matrix.append(buffer, ec == std::errc() ? end : buffer);
      matrix += ' ';
    }
    matrix += "cm\n";
  }
  // Q also restores the render mode and Tz; without it, text drawn later could stay invisible or
  // stretched.
  return "q\n" + matrix + ops + "Q\n";
}

void DrawTextLayer(PdfDocument& document, PdfPainter& painter, const RecognisedText* text,
                   const Placement& placement, double w, double h, const PageTurn* turn) {
  if (text == nullptr || text->words.empty()) return;
  const std::string content =
      TextLayerContent(document, *painter.GetPage(), *text, placement.x, placement.y, w, h, turn);
  // Content is empty when the words hold nothing but white space, which the check above lets
  // through.
  if (!content.empty()) painter.GetCanvas()->Append(content);
}

}  // namespace tessaly
