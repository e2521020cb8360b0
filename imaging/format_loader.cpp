// The decoders kept in the module libtessaly_formats.so, called through its
// table (format_module_internal.h), which loads for the first picture that
// needs one of them.
#include <mutex>
#include <string>

#include "base/program_module.h"
#include "imaging/buffer.h"
#include "imaging/format_module_internal.h"

namespace tessaly::imaging {
namespace {

// The module's table, loaded once; null, with the reason in *problem,
// when the module cannot load.
const FormatModule* LoadedFormats(const std::string** problem) {
  static std::once_flag once;
  static const FormatModule* module = nullptr;
  static std::string why;
  std::call_once(once, [] {
    const auto entry = reinterpret_cast<FormatModuleFunction>(
        LoadProgramModule(TESSALY_FORMATS_MODULE, kFormatModuleSymbol, why, true));
    static const FormatHost host{&TakeBlock,      &GiveBlock,       &ReleaseIdleBlocks,
                                 &IdleBlockBytes, &HasIdleBlockFor, &PoisonBlocksForTesting};
    if (entry != nullptr) module = entry(&host);
    if (module == nullptr && why.empty()) why = "no decoders in " TESSALY_FORMATS_MODULE;
  });
  if (problem != nullptr) *problem = &why;
  return module;
}

// The module's table; throws ImagingError(Unsupported) naming `format` and
// the reason when the module cannot load (an installation fault: the file
// is not to blame, but it cannot be read either).
const FormatModule& Formats(Format format) {
  const std::string* problem = nullptr;
  const FormatModule* module = LoadedFormats(&problem);
  if (module == nullptr) {
    // fuzz/fuzz_format.h stops a campaign on this text.
    throw ImagingError(ErrorKind::Unsupported, format,
                       "cannot load the decoders' module: " + *problem);
  }
  return *module;
}

}  // namespace

int CountTiffPages(ByteSpan in, const Limits& limits, std::unique_ptr<FrameCursor>* cursor) {
  return Formats(Format::Tiff).countTiffPages(in, limits, cursor);
}

DecodeResult DecodeTiff(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor) {
  return Formats(Format::Tiff).decodeTiff(in, frame, limits, cursor);
}

DecodeResult DecodeGif(ByteSpan in, int frame, const Limits& limits,
                       std::unique_ptr<FrameCursor>* cursor) {
  return Formats(Format::Gif).decodeGif(in, frame, limits, cursor);
}

DecodeResult DecodeJpeg2000(ByteSpan in, int frame, const Limits& limits) {
  return Formats(Format::Jpeg2000).decodeJpeg2000(in, frame, limits);
}

DecodeResult DecodeWebp(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor) {
  return Formats(Format::WebP).decodeWebp(in, frame, limits, cursor);
}

std::optional<TiffG4Strip> FindTiffG4Strip(ByteSpan in, int frame, const Limits& limits) {
  return Formats(Format::Tiff).findTiffG4Strip(in, frame, limits);
}

// Without the module, as when libtiff cannot code the rows: none (the
// caller codes them with zlib). A picture of another format needs no
// decoder of the module, and is not failed for its absence.
std::vector<uint8_t> EncodeG4(std::vector<uint8_t>& inkRows, uint32_t width, uint32_t height) {
  const FormatModule* module = LoadedFormats(nullptr);
  if (module == nullptr) return {};
  return module->encodeG4(inkRows, width, height);
}

}  // namespace tessaly::imaging
