// Lossless preparation: instead of a quality-99 JPEG, a frame becomes a
// file whose bytes a PDF image stream takes unchanged, without loss.
//   - A JPEG input that shows the same picture as its decoded pixels
//     (8-bit; grey, YCbCr or Adobe RGB, or Adobe CMYK/YCCK; baseline or
//     progressive Huffman coding; complete up to its end-of-image mark; an
//     EXIF orientation that at most turns it by 90, 180 or 270 degrees,
//     which its page then does) is used as it is, without decoding.
//   - A PNG input whose image data a PDF reads as it is (grey or RGB of
//     8 or 16 bits, grey of fewer, or a palette; not interlaced, no
//     transparency) lends its zlib stream with its PNG row filters.
//   - A JPEG 2000 file of grey or colour, 8 to 16 bits, none subsampled,
//     with or without a palette, without an opacity channel, in a colour
//     space the image names (JP2: enumerated sRGB or grey, or an ICC
//     profile; a bare codestream) goes in whole as JPXDecode data (PDF
//     1.5); see jpeg2000_as_is.h.
//   - A TIFF page of one CCITT group 4 strip (0 = white, upright) lends
//     that strip as it is (or its 1-bit rows with Flate, when smaller),
//     without widening its pixels.
//   - A frame that kept 16-bit samples (Frame::samples16) is coded from
//     them, 16 bits per component, with Flate and PNG row filters.
//   - Every other frame is coded from its decoded pixels: two-level frames
//     as 1-bit images (CCITT group 4 when smaller than Flate), frames of at
//     most 256 colours as a palette, grey as grey, the rest as RGB, with
//     Flate and PNG row filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/frame.h"
#include "imaging/image.h"
#include "imaging/stored_image.h"

namespace tessaly::imaging {

// Checks whether JPEG data can be embedded as it is. Returns an empty text
// and fills `out` (and *stated, the resolution the file states for the
// upright picture, when given) when it can, else why not (for tests and
// diagnostics).
std::string JpegAsIsProblem(const uint8_t* data, size_t size, const Limits& limits,
                            StoredImage& out, Resolution* stated = nullptr);

// The same for the bytes of a file: nullopt when it is no JPEG or must be
// decoded.
std::optional<StoredImage> JpegAsIs(const FrameSequence& file, const Limits& limits,
                                    Resolution* stated = nullptr);

// When the PNG data's image data can be used as it is, writes that zlib
// stream to `outPath` and describes it; nullopt (and no file) otherwise.
// The caller has decoded the file, so its data is known to be sound.
// Throws ImagingError(WriteFailed) when the file cannot be written.
std::optional<StoredImage> WritePngDataAsIs(const uint8_t* data, size_t size,
                                            const std::string& outPath);

// When a JPEG 2000 file goes in as it is (Jpeg2000AsIsLayout), copies it to
// `outPath` and describes it; nullopt (and no file) otherwise. The caller
// has decoded the file, so its data is known to be sound. Throws
// ImagingError(WriteFailed) when the copy cannot be written.
std::optional<StoredImage> WriteJpeg2000AsIs(const uint8_t* data, size_t size,
                                             const std::string& outPath);
// The same for the bytes of a PNG file that are not decoded: when its
// image data is whole and sound (see PngDataIsWhole) and can be used as it
// is, writes it to `outPath`, with the resolution its pHYs chunk states in
// *stated; nullopt (and no file) otherwise. With `held`, a stream of at
// most `maxHeld` bytes is appended to *held instead of written (no file).
std::optional<StoredImage> WritePngAsIs(const FrameSequence& file, const Limits& limits,
                                        const std::string& outPath, Resolution* stated = nullptr,
                                        ByteBuffer* held = nullptr, size_t maxHeld = 0);

// When page `frame` of the TIFF `file` is one strip of CCITT group 4 data
// a PDF reads as it is (see FindTiffG4Strip), writes that strip to
// `outPath` and describes it, with the resolution the page states in
// *stated (when given); nullopt (and no file) otherwise. Its rows are
// decoded once, into 1-bit rows, to check them; when Flate codes those
// smaller than the strip is, the Flate data is written instead. Throws
// ImagingError: WriteFailed when the file cannot be written, Cancelled.
std::optional<StoredImage> WriteTiffG4AsIs(const FrameSequence& file, int frame,
                                           const Limits& limits, const std::string& outPath,
                                           Resolution* stated = nullptr);

// Codes a decoded frame without loss into `outPath`. Throws
// ImagingError(WriteFailed) (leaving no file) when it cannot be written,
// EncodeFailed when the picture cannot be coded (nothing to code, zlib),
// and ImagingError(Cancelled) when limits.cancel is set meanwhile.
StoredImage WriteLosslessFrame(const Frame& frame, const std::string& outPath,
                               const Limits& limits);

// A decoded frame of `source` (frame index `frame`), the file it was
// decoded from: the PNG's own data when it serves, else WriteLosslessFrame.
StoredImage WriteLossless(const Image& image, const FrameSequence& source, int frame,
                          const std::string& outPath, const Limits& limits);

}  // namespace tessaly::imaging
