#include "engine/pdf/image_keys_internal.h"

namespace tessaly::internal {

// The colour space of `components` colours: [/ICCBased profile] when the
// image has a profile that serves, else the device space.
PoDoFo::PdfVariant ColourSpace(int components, const std::optional<PoDoFo::PdfReference>& icc) {
  if (icc) {
    PoDoFo::PdfArray based;
    based.push_back(PoDoFo::PdfName("ICCBased"));
    based.push_back(*icc);
    return based;
  }
  switch (components) {
    case 1:
      return PoDoFo::PdfName("DeviceGray");
    case 4:
      return PoDoFo::PdfName("DeviceCMYK");
    default:
      return PoDoFo::PdfName("DeviceRGB");
  }
}

// The components of the colour space a profile must describe for a
// picture stored as `colour` (a palette's colours are RGB).
int ProfileComponentsFor(imaging::StoredColour colour) {
  switch (colour) {
    case imaging::StoredColour::Gray:
      return 1;
    case imaging::StoredColour::Cmyk:
      return 4;
    case imaging::StoredColour::Rgb:
    case imaging::StoredColour::Indexed:
      return 3;
  }
  return 3;
}

// The keys of an image stream whose data is stored as `stored` says, other
// than JPEG data: its depth, colour space, filter and the filter's
// parameters.
void AddStoredImageKeys(PoDoFo::PdfDictionary& dict, const imaging::StoredImage& stored,
                        const std::optional<PoDoFo::PdfReference>& icc) {
  using PoDoFo::pdf_int64;
  using PoDoFo::PdfName;
  if (stored.coding == imaging::StoredCoding::Jpx) {
    // The data tells its depth (no BitsPerComponent); the colour space is
    // named, so that its own (or its palette) does not stand in.
    dict.AddKey(PdfName::KeyFilter, PdfName("JPXDecode"));
    dict.AddKey(PdfName("ColorSpace"), ColourSpace(stored.components(), icc));
    return;
  }
  dict.AddKey(PdfName("BitsPerComponent"), static_cast<pdf_int64>(stored.bitsPerComponent));
  switch (stored.colour) {
    case imaging::StoredColour::Gray:
    case imaging::StoredColour::Rgb:
    case imaging::StoredColour::Cmyk:
      dict.AddKey(PdfName("ColorSpace"), ColourSpace(stored.components(), icc));
      break;
    case imaging::StoredColour::Indexed: {
      PoDoFo::PdfArray indexed;
      indexed.push_back(PdfName("Indexed"));
      indexed.push_back(ColourSpace(3, icc));
      indexed.push_back(static_cast<pdf_int64>(stored.palette.size() / 3) - 1);
      indexed.push_back(PoDoFo::PdfString(reinterpret_cast<const char*>(stored.palette.data()),
                                          static_cast<PoDoFo::pdf_long>(stored.palette.size()),
                                          true));
      dict.AddKey(PdfName("ColorSpace"), indexed);
      break;
    }
  }
  PoDoFo::PdfDictionary parms;
  if (stored.coding == imaging::StoredCoding::CcittG4) {
    dict.AddKey(PdfName::KeyFilter, PdfName("CCITTFaxDecode"));
    parms.AddKey(PdfName("K"), static_cast<pdf_int64>(-1));
    parms.AddKey(PdfName("Columns"), static_cast<pdf_int64>(stored.width));
    parms.AddKey(PdfName("Rows"), static_cast<pdf_int64>(stored.height));
  } else {
    dict.AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
    if (stored.pngPredictors) {
      parms.AddKey(PdfName("Predictor"), static_cast<pdf_int64>(15));
      parms.AddKey(PdfName("Colors"), static_cast<pdf_int64>(stored.components()));
      parms.AddKey(PdfName("BitsPerComponent"), static_cast<pdf_int64>(stored.bitsPerComponent));
      parms.AddKey(PdfName("Columns"), static_cast<pdf_int64>(stored.width));
    }
  }
  if (!parms.GetKeys().empty()) dict.AddKey(PdfName("DecodeParms"), parms);
}

}  // namespace tessaly::internal
