// Shared by the per-format fuzz targets: an input of the target's format
// goes through Image::LoadFromMemory, the entry point the conversion run
// reaches once it has mapped a file, with the fuzz limits. Inputs of other
// formats are rejected (and not kept in the corpus), so each target spends
// its time on its own decoder; fuzz_detect covers the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "imaging/image.h"

namespace tessaly::fuzz {

inline void CheckImage(const imaging::Image& image, const imaging::Limits& limits) {
  CheckFrame(image.frame(), limits);
  const int frames = image.GetNumFrames();
  if (frames < 0 || static_cast<uint32_t>(frames) > limits.maxFrames) std::abort();
}

// Multi-frame files: frames decoded one after another, each carrying on
// from the last, must come out exactly as frames decoded from scratch,
// failures included.
inline void CheckCarriedFrames(imaging::Format format, const uint8_t* data, size_t size, int frames,
                               const imaging::Limits& limits) {
  using Decode = imaging::DecodeResult (*)(imaging::ByteSpan, int, const imaging::Limits&,
                                           std::unique_ptr<imaging::FrameCursor>*);
  const Decode decode = format == imaging::Format::Gif    ? &imaging::DecodeGif
                        : format == imaging::Format::WebP ? &imaging::DecodeWebp
                        : format == imaging::Format::Tiff ? &imaging::DecodeTiff
                                                          : nullptr;
  if (decode == nullptr) return;
  const imaging::ByteSpan in{data, size};
  std::unique_ptr<imaging::FrameCursor> cursor;
  // Every frame carried on from the last (then frame 1 again, which starts
  // over); the last and the revisited one also decoded from scratch.
  std::vector<int> order;
  for (int k = 0; k < frames; ++k) order.push_back(k);
  order.push_back(1);
  for (size_t i = 0; i < order.size(); ++i) {
    const int k = order[i];
    std::optional<imaging::DecodeResult> carried;
    try {
      carried = decode(in, k, limits, &cursor);
    } catch (const imaging::ImagingError&) {
      if (cursor) std::abort();  // a failure empties the cursor
    }
    if (i + 2 < order.size()) continue;
    std::optional<imaging::DecodeResult> fresh;
    try {
      fresh = decode(in, k, limits, nullptr);
    } catch (const imaging::ImagingError&) {
    }
    if (carried.has_value() != fresh.has_value()) std::abort();
    if (carried &&
        (carried->frameCount != fresh->frameCount || carried->frame.kind != fresh->frame.kind ||
         carried->frame.width != fresh->frame.width ||
         carried->frame.pixels != fresh->frame.pixels)) {
      std::abort();
    }
  }
}

// What the decoders' loader says when their module cannot load.
inline constexpr std::string_view kModuleMissing = "cannot load the decoders' module";

// Decodes frame 0 and, for multi-frame files, the last frame the way the
// run decodes it (a fresh object), then raises the picture to 24 bits.
inline int FuzzFormat(imaging::Format format, const uint8_t* data, size_t size) {
  if (imaging::DetectFormat(data, size) != format) return -1;
  const bool animated = format == imaging::Format::Gif || format == imaging::Format::WebP ||
                        format == imaging::Format::Tiff;
  const imaging::Limits limits =
      animated ? FuzzLimits(kFuzzCanvasPixels, kFuzzCanvasFrames) : FuzzLimits();
  imaging::Image image(limits);
  if (!image.LoadFromMemory(data, size)) {
    // A failure says why, and names the format it came from.
    if (!image.error() || image.error()->format() != format || *image.error()->what() == '\0') {
      std::abort();
    }
    // Decoders whose module did not load (a fuzz binary away from
    // ../lib/tessaly/) would turn every input into a quiet failure and
    // the campaign into one of the format check alone: stop at once.
    if (std::string_view(image.error()->what()).find(kModuleMissing) != std::string_view::npos) {
      std::fprintf(stderr, "%s\n", image.error()->what());
      std::abort();
    }
    return 0;
  }
  CheckImage(image, limits);
  const int frames = image.GetNumFrames();
  if (frames > 1) CheckCarriedFrames(format, data, size, frames, limits);
  if (frames > 1) {
    imaging::Image last(limits);
    last.SetFrame(frames - 1);
    if (last.LoadFromMemory(data, size)) {
      CheckFrame(last.frame(), limits);
    } else if (!last.error()) {
      std::abort();
    }
  }
  image.IncreaseBpp24();
  if (image.frame().kind != imaging::PixelKind::Rgb24) std::abort();
  CheckFrame(image.frame(), limits);
  return 0;
}

// The first frame decoded again keeping 16-bit samples, as a lossless run
// asks: the same outcome and picture size, the samples beside the pixels.
inline void CheckDeepDecode(const uint8_t* data, size_t size, const imaging::Limits& limits) {
  imaging::Limits deep = limits;
  deep.keepSixteenBits = true;
  imaging::Image narrow(limits);
  imaging::Image wide(deep);
  const bool narrowLoaded = narrow.LoadFromMemory(data, size);
  if (wide.LoadFromMemory(data, size) != narrowLoaded) std::abort();
  if (!narrowLoaded) return;
  const imaging::Frame& f = wide.frame();
  CheckFrame(f, deep);
  CheckSamples16(f, deep);
  if (f.kind != narrow.frame().kind || f.width != narrow.frame().width ||
      f.height != narrow.frame().height) {
    std::abort();
  }
}

}  // namespace tessaly::fuzz
