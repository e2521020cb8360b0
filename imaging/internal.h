// Helpers shared by the library-backed decoders, the image object and the
// JPEG writer. Not part of the layer's public interface.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/decoder.h"

struct jpeg_decompress_struct;

namespace tessaly::imaging {

// Decodes with the cursor's state when it is a T reading `in` for which
// `reaches(state)` holds, else with a fresh T(in, limits) that is left in
// the cursor; a failure empties the cursor.
template <typename T, typename Reaches, typename Decode>
DecodeResult DecodeWithCursor(std::unique_ptr<FrameCursor>& cursor, ByteSpan in,
                              const Limits& limits, Reaches reaches, Decode decode) {
  auto* state = dynamic_cast<T*>(cursor.get());
  try {
    if (!state || !state->Reads(in) || !reaches(*state)) {
      cursor.reset();
      auto fresh = std::make_unique<T>(in, limits);
      state = fresh.get();
      cursor = std::move(fresh);
    }
    return decode(*state);
  } catch (...) {
    cursor.reset();
    throw;
  }
}

// Grows an output that will reach `total` bytes to `size` bytes, as rows
// arrive. The first rows get a small reservation and the whole size is
// reserved once they are passed (one copy of at most that much), so data
// that ends early fails before the whole picture is even reserved; a block
// kept from an earlier picture of that size is taken at once. The bytes
// added are not cleared: the rows are written next.
inline void GrowTo(ByteBuffer& buffer, size_t size, size_t total) {
  // A picture of up to 89 megapixels in RGB is reserved whole at once (its
  // pages are only taken as rows arrive), so that it is neither copied nor
  // faulted in twice; only a larger claim starts small.
  constexpr size_t kFirstRows = 256u << 20;
  if (size > buffer.capacity()) {
    if (HasIdleBlockFor(total)) {
      buffer.reserve(total);
    } else {
      buffer.reserve(size <= kFirstRows ? std::min(total, kFirstRows) : std::max(size, total));
    }
  }
  buffer.resize(size);
}

// A 16-bit big-endian value (JPEG marker lengths and the like).
inline uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
// A 32-bit big-endian value (PNG chunk lengths, JPEG 2000 boxes, ICC headers).
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Composites a colour value with straight (unassociated) alpha onto white.
inline uint8_t OverWhite(uint32_t c, uint32_t a) {
  return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}
// The same for premultiplied (associated) alpha: c already holds c * a.
inline uint8_t PremultipliedOverWhite(uint32_t c, uint32_t a) {
  const uint32_t v = c + (255u - a);
  return static_cast<uint8_t>(v > 255u ? 255u : v);
}

// Orientation as the EXIF and TIFF Orientation tag state it (1..8). Returns
// 1 when the block has no valid orientation. `tiff` points at the TIFF
// header ("II*\0" or "MM\0*") inside an EXIF APP1 segment.
int ExifOrientation(const uint8_t* tiff, size_t size);

// The resolution that IFD0 of an EXIF block states (XResolution,
// YResolution, ResolutionUnit inch or centimetre); none when the block
// states none, or ResolutionUnit says there is no absolute unit. `tiff` as
// for ExifOrientation. The axes are those of the stored picture.
Resolution ExifResolution(const uint8_t* tiff, size_t size);

// The resolution a JP2 file's header box states: its default display
// resolution, else its capture resolution; none for a bare codestream.
Resolution Jpeg2000Resolution(ByteSpan in);

// Turns a frame stored with the given orientation into the upright picture
// (width and height, and the resolution's axes, swap for orientations 5 to
// 8). Any other value leaves the frame as it is.
Frame ApplyOrientation(Frame in, int orientation);

// Widens Gray8 to Rgb24 in place; Rgb24 is left unchanged.
void GreyToRgb(Frame& frame);

// Area-averaging downscale of an Rgb24 or Gray8 frame to fit within
// maxWidth x maxHeight, keeping the aspect ratio; never enlarges. The
// result is Rgb24.
Frame DownscaleToFit(const Frame& in, uint32_t maxWidth, uint32_t maxHeight);

// Decodes a JPEG at the smallest DCT scale (1/1, 1/2, 1/4 or 1/8) whose
// upright picture still covers boxWidth x boxHeight, for previews.
// Orientation is applied; frameCount is 0.
DecodeResult DecodeJpegScaled(ByteSpan in, uint32_t boxWidth, uint32_t boxHeight,
                              const Limits& limits);

// The 1/8-scale picture of a Huffman-coded grey or YCbCr JPEG (baseline
// with every component in its one scan, or progressive) read straight
// from its DC coefficients, for a reader whose header is read, output
// colour space set and output size worked out at 1/8 (`frame` holds that
// size and kind). Fills
// frame.pixels with the stored (not yet turned) picture and returns true;
// returns false, frame untouched, for any other file or for data it
// finds wrong, which libjpeg then decodes as usual.
bool DecodeJpegEighth(const jpeg_decompress_struct& cinfo, ByteSpan in, MemoryBudget& budget,
                      Frame& frame);

// Writes a baseline JFIF JPEG of a Gray8 (one component) or Rgb24 (three
// components) frame. Throws ImagingError and removes the file it created
// when anything fails: WriteFailed when the file cannot be created, written
// or closed, EncodeFailed when the picture cannot be coded (a side over
// JPEG_MAX_DIMENSION, nothing to write), LimitExceeded when memory runs
// out, Cancelled when `cancel` is set while it works.
// A large frame is encoded in stripes on several threads only when their
// in-memory output (up to the frame's size) fits in `memoryLeft` bytes;
// otherwise it streams to the file.
void WriteJpeg(const Frame& frame, int quality, const std::string& path, unsigned maxThreads = 0,
               uint64_t memoryLeft = UINT64_MAX, const std::atomic<bool>* cancel = nullptr);

// The threads a JPEG may be encoded on now, as WriteJpeg's maxThreads (0:
// one per core): limits.encodeThreads, and among a pipeline's workers
// (limits.spareWorkers) at most 1 + the spare ones: while every worker has
// work, more threads would only share the same cores.
unsigned WriterThreads(const Limits& limits);

// What a JPEG header's markers (APP1 saved) say: the EXIF orientation (1
// when none), and the resolution the file states for its picture.
int JpegOrientation(const jpeg_decompress_struct& cinfo);
Resolution JpegStatedResolution(const jpeg_decompress_struct& cinfo);
// The ICC profile of its APP2 chunks (empty: none, or not whole).
std::vector<uint8_t> JpegIccProfile(const jpeg_decompress_struct& cinfo);

// Reads a JPEG's header as the decoder does (APP1 kept) and shows the
// codec's view of it to `inspect`; false, without a call, when the header
// cannot be read.
bool InspectJpegHeader(ByteSpan in, const Limits& limits,
                       const std::function<void(const jpeg_decompress_struct&)>& inspect);

// A JPEG written to a file a few rows at a time, with WriteJpeg's settings
// (a 4:2:0 source keeps its sampling): the same bytes WriteJpeg writes on
// one thread for the same rows. Throws ImagingError(WriteFailed); the file
// is removed unless Finish succeeded.
class JpegRowWriter {
 public:
  JpegRowWriter(const std::string& path, uint32_t width, uint32_t height, PixelKind kind,
                bool chroma420, int quality, const std::atomic<bool>* cancel = nullptr);
  ~JpegRowWriter();
  JpegRowWriter(const JpegRowWriter&) = delete;
  JpegRowWriter& operator=(const JpegRowWriter&) = delete;
  // `count` rows, each width * channels bytes.
  void Write(const uint8_t* const* rows, uint32_t count);
  // After the last row: completes and closes the file.
  void Finish();

 private:
  [[noreturn]] void Fail(const std::string& why) const;
  struct State;
  std::unique_ptr<State> s_;
};

// Frame 0 of a JPEG straight into a JPEG at `quality`, row by row, without
// holding the picture: what decoding and WriteJpeg give for an upright grey
// or YCbCr/RGB file. Returns false, having written nothing, for any other
// JPEG (CMYK, an orientation to apply). Throws ImagingError: the decoder's
// errors (nothing is left at `path`), or WriteFailed. When written, the
// resolution the file states goes to *stated, its ICC profile to
// *iccProfile and the picture in grey levels to *grey (when given; counted
// in the decode's memory).
bool TranscodeJpeg(ByteSpan in, const std::string& path, int quality, const Limits& limits,
                   Resolution* stated = nullptr, std::vector<uint8_t>* iccProfile = nullptr,
                   Frame* grey = nullptr);

// Page `frame` of a TIFF whose CCITT group 4 data a PDF image stream takes
// as it is: one strip, 1 bit, 0 = white (MinIsWhite), bytes filled from the
// high bit, upright, no uncompressed mode, no ICC profile, the strip no
// larger than the page's raw rows, and every row of it decoding cleanly.
// Returns where the strip lies in `in`, with the page's size, stated
// resolution and its rows as decoded (1 bit a pixel, 1 = black, rows of
// (width + 7) / 8 bytes); nullopt for any other page (the decoder then
// reads it and tells what is wrong with it, if anything).
struct TiffG4Strip {
  size_t offset = 0;
  size_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  Resolution resolution;
  std::vector<uint8_t> rows;
};
std::optional<TiffG4Strip> FindTiffG4Strip(ByteSpan in, int frame, const Limits& limits);
// CCITT group 4 data of 1-bit rows in which 1 is black; empty when libtiff
// cannot make it, or its module cannot load.
std::vector<uint8_t> EncodeG4(std::vector<uint8_t>& inkRows, uint32_t width, uint32_t height);

// How PngDataIsWhole inflates a stream whose header states the full 32 KiB
// window. Fast, the run's choice: libdeflate into one buffer of every row
// when the data inflates to more than four times its size and memory
// allows, else ISA-L through a buffer that stays in the cache. The others
// force one inflater (tests compare them); a stream stating a smaller
// window always goes through zlib. zlib (libpng's inflater) is the one
// whose verdicts the fast ones must give; they differ on streams no
// encoder writes, made to: ISA-L takes a block whose Huffman code is
// incomplete as long as the data never uses a missing code (zlib refuses
// the code itself, but for a single one-bit code), libdeflate takes a
// single-codeword code's other bit pattern as that codeword.
enum class PngInflater { Fast, Libdeflate, Isal, Zlib };

// True when a PNG file is whole and sound as far as its image data goes,
// without decoding it into pixels: every chunk's CRC up to IEND, a grey,
// RGB or palette header the limits allow, and image data that inflates
// (Adler-32 checked) to exactly its rows, each with a filter type of 0 to
// 4, no distance reaching past the window the stream's header states (as
// libpng reads it). False for anything else, and for a file with an
// animation or an ICC profile (the decoder then reads it, and tells what
// is wrong, if anything). *stated gets the resolution its pHYs chunk
// states. With `stream`, the IDAT payloads joined are left in *stream when
// the check joined them (data of more than one chunk, inflated whole)
// and found them sound; *stream is left empty otherwise.
bool PngDataIsWhole(ByteSpan in, const Limits& limits, Resolution* stated,
                    PngInflater inflater = PngInflater::Fast, ByteBuffer* stream = nullptr);

}  // namespace tessaly::imaging
