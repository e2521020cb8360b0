// The decoders of TIFF, GIF, JPEG 2000 and WebP, and the CCITT group 4
// coder, live in the module libtessaly_formats.so (lib/tessaly/), with
// libtiff (and its zstd, lzma, Lerc, JBIG), giflib, OpenJPEG and libwebp:
// a program starts without mapping those libraries, and loads them for the
// first picture that needs one. decoder.h's DecodeTiff, CountTiffPages,
// DecodeGif, DecodeJpeg2000, DecodeWebp and internal.h's FindTiffG4Strip
// and EncodeG4 call through the module's table (format_loader.cpp); the
// module's own functions are these, in `formats`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace formats {
int CountTiffPages(ByteSpan in, const Limits& limits, std::unique_ptr<FrameCursor>* cursor);
DecodeResult DecodeTiff(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor);
DecodeResult DecodeGif(ByteSpan in, int frame, const Limits& limits,
                       std::unique_ptr<FrameCursor>* cursor);
DecodeResult DecodeJpeg2000(ByteSpan in, int frame, const Limits& limits);
DecodeResult DecodeWebp(ByteSpan in, int frame, const Limits& limits,
                        std::unique_ptr<FrameCursor>* cursor);
std::optional<TiffG4Strip> FindTiffG4Strip(ByteSpan in, int frame, const Limits& limits);
std::vector<uint8_t> EncodeG4(std::vector<uint8_t>& inkRows, uint32_t width, uint32_t height);
}  // namespace formats

// The module's table: the functions above.
struct FormatModule {
  int (*countTiffPages)(ByteSpan, const Limits&, std::unique_ptr<FrameCursor>*);
  DecodeResult (*decodeTiff)(ByteSpan, int, const Limits&, std::unique_ptr<FrameCursor>*);
  DecodeResult (*decodeGif)(ByteSpan, int, const Limits&, std::unique_ptr<FrameCursor>*);
  DecodeResult (*decodeJpeg2000)(ByteSpan, int, const Limits&);
  DecodeResult (*decodeWebp)(ByteSpan, int, const Limits&, std::unique_ptr<FrameCursor>*);
  std::optional<TiffG4Strip> (*findTiffG4Strip)(ByteSpan, int, const Limits&);
  std::vector<uint8_t> (*encodeG4)(std::vector<uint8_t>&, uint32_t, uint32_t);
};

// What the module takes from the program: the picture blocks of
// buffer.h, whose idle blocks and mappings are the program's (a block
// the module takes may be given back by the program, and the other way).
struct FormatHost {
  void* (*takeBlock)(size_t);
  void (*giveBlock)(void*) noexcept;
  void (*releaseIdleBlocks)() noexcept;
  size_t (*idleBlockBytes)() noexcept;
  bool (*hasIdleBlockFor)(size_t) noexcept;
  void (*poisonBlocksForTesting)(bool, uint8_t) noexcept;
};

namespace formats {
// The module's buffer.h functions call the program's from then on
// (format_module_blocks.cpp).
void UseHost(const FormatHost* host);
}  // namespace formats

// The module's entry: takes the program's functions, gives the table.
using FormatModuleFunction = const FormatModule* (*)(const FormatHost*);
inline constexpr char kFormatModuleSymbol[] = "tessaly_format_module";

}  // namespace tessaly::imaging
