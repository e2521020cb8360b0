// The stamp module (libtessaly_stamps.so): StampDrawer's drawing, loaded
// by stamp_drawer.cpp for the first page with stamps.
#include <podofo/podofo.h>

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "engine/pdf/stamp_cid_font.h"
#include "engine/pdf/stamp_painter_internal.h"
#include "engine/stamps/stamp_fonts.h"
#include "engine/stamps/stamp_shaping.h"
#include "engine/stamps/text_encoding.h"

namespace tessaly {
namespace {

using namespace PoDoFo;

constexpr double kEdge = 5;

// Start of a text `width` wide aligned in the band from x to x + band:
// 0 left, 1 centre, 2 right; any other value left.
double AlignedX(double x, double band, double width, int align) {
  switch (align) {
    case Align::Center:
      return x + (band - width) / 2.0;
    case Align::Right:
      return x + (band - width);
    default:
      return x;
  }
}

// PDFDocEncoding names of the glyphs whose codes differ from WinAnsiEncoding.
struct Difference {
  int code;
  const char* glyph;
};
constexpr Difference kPdfDocDifferences[] = {
    {0x18, "breve"},
    {0x19, "caron"},
    {0x1A, "circumflex"},
    {0x1B, "dotaccent"},
    {0x1C, "hungarumlaut"},
    {0x1D, "ogonek"},
    {0x1E, "ring"},
    {0x1F, "tilde"},
    {0x80, "bullet"},
    {0x81, "dagger"},
    {0x82, "daggerdbl"},
    {0x83, "ellipsis"},
    {0x84, "emdash"},
    {0x85, "endash"},
    {0x86, "florin"},
    {0x87, "fraction"},
    {0x88, "guilsinglleft"},
    {0x89, "guilsinglright"},
    {0x8A, "minus"},
    {0x8B, "perthousand"},
    {0x8C, "quotedblbase"},
    {0x8D, "quotedblleft"},
    {0x8E, "quotedblright"},
    {0x8F, "quoteleft"},
    {0x90, "quoteright"},
    {0x91, "quotesinglbase"},
    {0x92, "trademark"},
    {0x93, "fi"},
    {0x94, "fl"},
    {0x95, "Lslash"},
    {0x96, "OE"},
    {0x97, "Scaron"},
    {0x98, "Ydieresis"},
    {0x99, "Zcaron"},
    {0x9A, "dotlessi"},
    {0x9B, "lslash"},
    {0x9C, "oe"},
    {0x9D, "scaron"},
    {0x9E, "zcaron"},
    {0xA0, "Euro"},
};

// Three decimals, as the painter writes its operands.
std::string Fixed3(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (ec != std::errc()) return "0.000";
  return std::string(buffer, end);
}

struct ShapingPainter final : StampPainter {
  explicit ShapingPainter(PdfDocument& d) : document(d) {}
  ~ShapingPainter() override {
    embedded.clear();  // fonts go before their faces
  }
  ShapingPainter(const ShapingPainter&) = delete;
  ShapingPainter& operator=(const ShapingPainter&) = delete;

  void Draw(PdfPainter& painter, double W, const std::vector<StampPlacement>& stamps) override;
  void Finish() override;
  std::vector<MissingCharacter> TakeMissing() override;

  PdfFont* Arial();
  EmbeddedCidFont& Embedded(const StampFont& font);
  void Draw(PdfPainter& painter, StampKind kind, const std::string& text, double size, double y,
            int align, double W);

  PdfDocument& document;
  bool arialLooked = false;
  PdfFont* arial = nullptr;
  // The advance of each code in thousandths, as the font's /Widths gives
  // it to readers.
  std::array<double, 256> arialWidths{};
  StampShaper shaper;
  std::map<const StampFont*, std::unique_ptr<EmbeddedCidFont>> embedded;
  std::vector<const StampFont*> embeddingOrder;
  std::set<MissingCharacter> missingTold;
  std::vector<MissingCharacter> missing;
  bool finished = false;
};

// The Arial font of the document, not embedded, in PDFDocEncoding. PoDoFo
// is handed the file itself: its own lookup by name takes any face
// fontconfig returns.
PdfFont* ShapingPainter::Arial() {
  if (arialLooked) return arial;
  arialLooked = true;
  const std::optional<FontFace> face = FindArialFace();
  if (!face) return nullptr;
  try {
    arial = document.CreateFont("Arial", false, false, false,
                                PdfEncodingFactory::GlobalPdfDocEncodingInstance(),
                                PdfFontCache::eFontCreationFlags_None, false, face->path.c_str());
  } catch (const PdfError&) {
    arial = nullptr;
  }
  if (arial == nullptr) return nullptr;
  // Text is measured with the widths written into the file (PoDoFo rounds
  // them down to whole thousandths there, but measures unrounded, and reads
  // the bytes 0x80..0x9F as if they were Latin-1), so that the aligned text
  // ends where a reader puts it.
  const PdfObject* first = arial->GetObject()->GetIndirectKey("FirstChar");
  const PdfObject* widths = arial->GetObject()->GetIndirectKey("Widths");
  if (first != nullptr && first->IsNumber() && widths != nullptr && widths->IsArray()) {
    const PdfArray& array = widths->GetArray();
    const pdf_int64 firstCode = first->GetNumber();
    for (std::size_t i = 0; i < array.size(); ++i) {
      const pdf_int64 code = firstCode + static_cast<pdf_int64>(i);
      if (code >= 0 && code < 256 && array[i].IsNumber()) {
        arialWidths[static_cast<std::size_t>(code)] = static_cast<double>(array[i].GetNumber());
      } else if (code >= 0 && code < 256 && array[i].IsReal()) {
        arialWidths[static_cast<std::size_t>(code)] = array[i].GetReal();
      }
    }
  }
  // Readers find the font by this name: Arial, or their Arial substitute.
  PdfDictionary& dict = arial->GetObject()->GetDictionary();
  dict.AddKey("BaseFont", PdfName("Arial"));
  if (PdfObject* descriptor = arial->GetObject()->GetIndirectKey("FontDescriptor")) {
    descriptor->GetDictionary().AddKey("FontName", PdfName("Arial"));
  }
  // "/PdfDocEncoding" is no font encoding a reader knows (they fall back to
  // WinAnsi); spell out where PDFDocEncoding differs.
  PdfDictionary encoding;
  encoding.AddKey("Type", PdfName("Encoding"));
  encoding.AddKey("BaseEncoding", PdfName("WinAnsiEncoding"));
  PdfArray differences;
  int next = -1;
  for (const Difference& d : kPdfDocDifferences) {
    if (d.code != next) differences.push_back(PdfVariant(static_cast<pdf_int64>(d.code)));
    differences.push_back(PdfName(d.glyph));
    next = d.code + 1;
  }
  encoding.AddKey("Differences", differences);
  dict.AddKey("Encoding", encoding);
  return arial;
}

// The embedded subset of a face, made on first use.
EmbeddedCidFont& ShapingPainter::Embedded(const StampFont& font) {
  auto& slot = embedded[&font];
  if (!slot) {
    slot = std::make_unique<EmbeddedCidFont>(font,
                                             "TsStamp" + std::to_string(embeddingOrder.size() + 1));
    embeddingOrder.push_back(&font);
  }
  return *slot;
}

void ShapingPainter::Draw(PdfPainter& painter, StampKind kind, const std::string& text, double size,
                          double y, int align, double W) {
  const std::u32string unicode = DecodeUtf8(text);
  const double x = kEdge;
  const double band = W - 2 * kEdge;
  const auto fontSize = static_cast<float>(size);
  // A size or place beyond any number a content stream can hold draws nothing.
  if (!std::isfinite(fontSize) || !std::isfinite(y) || !std::isfinite(band)) return;

  // The library takes a string that opens with FE FF or FF FE ("þÿ", "ÿþ"
  // in PDFDocEncoding) for UTF-16 and would draw nothing or the wrong text:
  // such a text is drawn with the embedded font, glyph by glyph, as typed.
  std::optional<std::string> bytes = EncodePdfDoc(unicode);
  if (bytes && bytes->size() >= 2 &&
      ((bytes->compare(0, 2, "\xFE\xFF") == 0) || (bytes->compare(0, 2, "\xFF\xFE") == 0))) {
    bytes.reset();
  }
  if (bytes) {
    PdfFont* font = Arial();
    if (font == nullptr) return;
    font->SetFontSize(fontSize);
    painter.SetFont(font);
    painter.SetColor(0.0, 0.0, 0.0);
    const PdfString string(bytes->data(), static_cast<pdf_long>(bytes->size()));
    if (band <= 0) return;
    double width = 0;
    for (char byte : *bytes) {
      // The painter draws a tab as four blanks.
      width += byte == '\t' ? 4 * arialWidths[' '] : arialWidths[static_cast<unsigned char>(byte)];
    }
    width *= static_cast<double>(fontSize) / 1000.0;
    painter.DrawText(AlignedX(x, band, width, align), y, string);
    return;
  }

  // Shaped runs, each in a face that has its characters, in visual order.
  const ShapedText shaped = shaper.Shape(unicode);
  for (char32_t c : shaped.missing) {
    const MissingCharacter m{c, kind};
    if (missingTold.insert(m).second) missing.push_back(m);
  }
  if (shaped.runs.empty()) return;
  painter.SetColor(0.0, 0.0, 0.0);
  if (band <= 0) return;
  const double width = shaped.Advance() * static_cast<double>(fontSize) / 1000.0;
  const double start = AlignedX(x, band, width, align);
  if (!std::isfinite(start)) return;
  std::string ops = "BT\n100 Tz\n0 Tc\n0 Tw\n0 Ts\n" + Fixed3(start) + " " + Fixed3(y) + " Td\n";
  for (const GlyphRun& run : shaped.runs) {
    ops += Embedded(*run.font).RunOperators(document, *painter.GetPage(), run, fontSize);
  }
  ops += "ET\n";
  painter.GetCanvas()->Append(ops);
}

void ShapingPainter::Draw(PdfPainter& painter, double W,
                          const std::vector<StampPlacement>& stamps) {
  if (finished || painter.GetPage() == nullptr || painter.GetCanvas() == nullptr) return;
  for (const StampPlacement& p : stamps) Draw(painter, p.kind, p.text, p.size, p.y, p.align, W);
}

std::vector<MissingCharacter> ShapingPainter::TakeMissing() {
  std::vector<MissingCharacter> taken;
  taken.swap(missing);
  return taken;
}

void ShapingPainter::Finish() {
  if (finished) return;
  finished = true;
  for (const StampFont* font : embeddingOrder) embedded[font]->Finish(document);
}

}  // namespace

}  // namespace tessaly

extern "C" __attribute__((visibility("default"))) tessaly::StampPainter* TessalyMakeStampPainter(
    PoDoFo::PdfDocument& document) {
  return new tessaly::ShapingPainter(document);
}
