// A decoded frame as it reaches the JPEG writer: either 8-bit grey levels
// (a palette image whose palette is the grey ramp: index i is grey i) or
// 24-bit RGB, rows top-down, tightly packed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/buffer.h"

namespace tessaly::imaging {

enum class PixelKind { Gray8, Rgb24 };

// The resolution a file states for its picture, in pixels per inch across
// (x) and down (y) the upright picture. Zero when the file states none, or
// only an aspect ratio, or a value that cannot be meant (see
// StatedResolution).
struct Resolution {
  double x = 0;
  double y = 0;
  bool known() const { return x > 0 && y > 0; }
};

// Pixels per inch the decoders accept as stated: from 10 to 100000 on both
// axes. Anything else (zero, negative, not finite, a placeholder such as 1,
// absurdly large) makes the whole pair none, so that a page never takes one
// axis from the file and the other from a default.
inline constexpr double kMinStatedPpi = 10.0;
inline constexpr double kMaxStatedPpi = 100000.0;
Resolution StatedResolution(double xPpi, double yPpi);

// Pixels per metre or per centimetre times these give pixels per inch.
inline constexpr double kMetresPerInch = 0.0254;
inline constexpr double kCentimetresPerInch = 2.54;

struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelKind kind = PixelKind::Rgb24;
  ByteBuffer pixels;  // width * channels * height bytes
  // The source kept its colour at half resolution both ways (a 4:2:0
  // JPEG): the JPEG writer keeps that sampling instead of storing
  // upsampled colour at full resolution.
  bool chroma420 = false;
  // The decoder read the frame from 1-bit grey samples: every pixel is
  // black (0) or white (255) in every channel, without looking.
  bool twoLevel = false;
  // The resolution the file states for this frame (none: 0 x 0).
  Resolution resolution;
  // The ICC profile the file gives the frame's colours, as stored there
  // (empty: none). Not checked: see IccProfileComponents.
  std::vector<uint8_t> iccProfile;
  // Asked for (Limits::keepSixteenBits), a frame whose file stores 16-bit
  // grey or RGB samples also holds them here, big-endian, rows top-down,
  // width * channels() * 2 bytes a row; `pixels` holds them narrowed.
  ByteBuffer samples16;

  int channels() const { return kind == PixelKind::Gray8 ? 1 : 3; }
  size_t stride() const { return static_cast<size_t>(width) * static_cast<size_t>(channels()); }
  bool empty() const { return width == 0 || height == 0; }
};

// The grey level of an RGB pixel (ITU-R BT.601 weights, rounded).
inline uint8_t GreyLevel(const uint8_t* rgb) {
  return static_cast<uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// The frame in grey levels, as text recognition reads it: its size and
// resolution, Gray8 pixels (a grey frame's own, moved), nothing else.
Frame GreyOf(Frame frame);

// Limits against hostile input; every decoder honours them before allocating.
struct Limits {
  uint64_t maxPixelsPerFrame = 1'000'000'000;  // one gigapixel
  uint32_t maxDimension = 1u << 20;            // per side
  uint32_t maxFrames = 10'000;                 // frames (pages, GIF frames) per file
  // Memory one decode may hold at once: the file's bytes, every buffer of
  // the decoder and the codec library, and the frame handed out.
  uint64_t maxMemoryBytes = 4ull << 30;
  // Pixels decoded from one file over all its frames (pages, animation
  // frames), so that a small file cannot ask for hours of work.
  uint64_t maxPixelsPerFile = 2'000'000'000;
  // Threads the JPEG writer may use for one large frame; 0 = one per core.
  uint32_t encodeThreads = 0;
  // When set (from any thread), decoding and the JPEG writer stop within a
  // few rows with ErrorKind::Cancelled. Null: they always run to the end.
  const std::atomic<bool>* cancel = nullptr;
  // When set, how many of the caller's other worker threads are spare:
  // at the end of a run, when no picture is left to start, all of them
  // (they wait, or will once their current picture is done). While it is
  // above zero, a JPEG transcoded row by row hands its encoding to a thread
  // of its own, and a large frame is encoded in stripes on up to 1 + that
  // many threads, so that those cores take part (never when encodeThreads
  // is 1).
  const std::atomic<int>* spareWorkers = nullptr;
  // A picture whose data ends (or turns unreadable) before its last row
  // fails as Corrupt, "data ends at row N of M", so that no page is made
  // of rows the file never held. Set (for a preview), such a picture is
  // shown as far as its data goes instead, the rest black or grey as the
  // decoder fills it; a file with no complete row still fails.
  bool partialPictures = false;
  // A frame of 16-bit samples keeps them beside its pixels
  // (Frame::samples16), for a coder without loss: 16-bit PNGs of grey or
  // RGB (their alpha composited on white at 16 bits), Netpbm files of
  // maxval above 255, TIFF strips of grey or RGB, upright, without extra
  // samples.
  bool keepSixteenBits = false;
};

}  // namespace tessaly::imaging
