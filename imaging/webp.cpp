// WebP decoding over libwebp: still pictures, and animations through the
// demuxer's animation decoder, which gives each frame as a viewer shows it.
// Transparency is composited onto white; the EXIF orientation is applied
// and the ICC profile kept.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/format_module_internal.h"
#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// Frees the demuxer through libwebp's own call, so a throw in the middle of the constructor below
// still releases it.
struct DemuxFree {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Composites straight RGBA rows onto white into an Rgb24 frame.
Frame RgbaOverWhite(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                    const Limits& limits) {
  Frame f;
  f.width = width;
  f.height = height;
  f.kind = PixelKind::Rgb24;
  // The loop below fills width * height * 3 bytes with no padding between rows, 12 bytes for a 2 x
  // 2 picture, so the buffer needs no clearing first.
  SizeForOverwrite(f.pixels, CheckedFrameBytes(Format::WebP, width, height, 3, limits), limits,
                   Format::WebP);
  uint8_t* out = f.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    ThrowIfCancelled(limits, Format::WebP);
    // Each input row starts from the stride, while `out` simply runs on, because the output rows
    // are packed.
    const uint8_t* in = rgba + size_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = OverWhite(in[0], in[3]);
      out[1] = OverWhite(in[1], in[3]);
      out[2] = OverWhite(in[2], in[3]);
    }
  }
  return f;
}

struct IDecoderFree {
  void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// A still picture that would not decode: where its data ends (or turns
// unreadable), found by decoding it again incrementally into `buffer`.
[[noreturn]] void FailStill(ByteSpan in, WEBP_CSP_MODE mode, uint8_t* buffer, size_t size,
                            int stride, uint32_t height) {
  std::unique_ptr<WebPIDecoder, IDecoderFree> idec(WebPINewRGB(mode, buffer, size, stride));
  int rows = 0;
  if (idec) {
    WebPIUpdate(idec.get(), in.data, in.size);
    int width = 0;
    int h = 0;
    int lastY = 0;
    if (WebPIDecGetRGB(idec.get(), &lastY, &width, &h, nullptr) != nullptr) {
      rows = std::max(0, lastY);
    }
  }
  throw ImagingError(ErrorKind::Corrupt, Format::WebP,
                     DataEndsText(static_cast<uint64_t>(rows), height));
}

// An animation the demuxer refuses: when it is only cut short, the frame
// its data ends in is named.
[[noreturn]] void FailAnimation(ByteSpan in) {
  WebPData data{in.data, in.size};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  std::unique_ptr<WebPDemuxer, DemuxFree> partial(WebPDemuxPartial(&data, &state));
  if (partial && state != WEBP_DEMUX_PARSE_ERROR && state != WEBP_DEMUX_DONE) {
    const uint32_t frames = WebPDemuxGetI(partial.get(), WEBP_FF_FRAME_COUNT);
    throw ImagingError(ErrorKind::Corrupt, Format::WebP,
                       "data ends in frame " + std::to_string(std::max<uint32_t>(frames, 1)));
  }
  throw ImagingError(ErrorKind::Corrupt, Format::WebP, "invalid WebP animation");
}

// The animation decoder, which gives the frames in order, each as shown.
class WebpAnimation final : public FrameCursor {
 public:
  WebpAnimation(ByteSpan in, const Limits& limits) : FrameCursor(in), limits_(limits) {
    WebPData data{in.data, in.size};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    if (!demux) FailAnimation(in);
    width_ = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    height_ = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    frames_ = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
    demux.reset();
    // The animation decoder keeps two RGBA canvases besides our frame.
    MemoryBudget budget(Format::WebP, limits, in.size);
    budget.Picture(width_, height_, 8, "the animation's canvases");
    budget.Picture(width_, height_, 3, "the frame handed out");
    if (frames_ == 0) {
      throw ImagingError(ErrorKind::Corrupt, Format::WebP, "WebP animation has no frame");
    }
    if (frames_ > limits.maxFrames) {
      throw ImagingError(ErrorKind::LimitExceeded, Format::WebP,
                         "WebP has more than " + std::to_string(limits.maxFrames) + " frames");
    }
    CheckFilePixels(Format::WebP, frames_, uint64_t{frames_} * width_ * height_, limits);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
      throw ImagingError(ErrorKind::Unsupported, Format::WebP, "libwebp version mismatch");
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    anim_.reset(WebPAnimDecoderNew(&data, &options));
    if (!anim_) throw ImagingError(ErrorKind::Corrupt, Format::WebP, "invalid WebP animation");
  }

  int count() const { return count_; }
  int frameCount() const { return static_cast<int>(frames_); }

  // Decodes frames up to `frame` (>= count()) and returns that one.
  Frame DecodeThrough(int frame) {
    // Checked before any decoding, so a bad index leaves the decoder's position unchanged.
    if (static_cast<uint32_t>(frame) >= frames_) {
      throw ImagingError(ErrorKind::NoSuchFrame, Format::WebP,
                         "WebP has " + std::to_string(frames_) + " frames");
    }
    // count_ is both the number of frames decoded and the index of the next one. With count_ at 2
    // and `frame` at 4, this decodes 2, 3 and 4 and leaves count_ at 5. Skipped frames must be
    // decoded too, since later ones may build on their canvas. An index below count() would run no
    // step and find the latest canvas, hence the precondition.
    while (count_ <= frame) {
      int timestamp = 0;
      if (!WebPAnimDecoderHasMoreFrames(anim_.get()) ||
          !WebPAnimDecoderGetNext(anim_.get(), &canvas_, &timestamp)) {
        throw ImagingError(ErrorKind::Corrupt, Format::WebP,
                           "cannot decode WebP frame " + std::to_string(count_));
      }
      // Counted only after success, so the error above names the frame that failed.
      ++count_;
    }
    // Copies out of the decoder's canvas, so the returned frame stays valid when the next one is
    // decoded.
    return RgbaOverWhite(canvas_, width_, height_, size_t{width_} * 4, limits_);
  }

 private:
  // Held by value, since a cursor can outlive the call that supplied the limits.
  Limits limits_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t frames_ = 0;
  std::unique_ptr<WebPAnimDecoder, AnimFree> anim_;
  uint8_t* canvas_ = nullptr;  // the decoder's, valid until its next frame
  int count_ = 0;
};

// What the container's EXIF and ICCP chunks say.
struct Metadata {
  int orientation = 1;
  std::vector<uint8_t> iccProfile;
};

Metadata ReadMetadata(ByteSpan in) {
  Metadata m;
  const WebPData data{in.data, in.size};
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
  if (!demux) return m;
  const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  WebPChunkIterator chunk;
  if ((flags & EXIF_FLAG) != 0 && WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    const uint8_t* tiff = chunk.chunk.bytes;
    size_t size = chunk.chunk.size;
    // Some writers keep JPEG's "Exif\0\0" before the TIFF header.
    if (size >= 6 && std::memcmp(tiff, "Exif\0\0", 6) == 0) {
      tiff += 6;
      size -= 6;
    }
    m.orientation = ExifOrientation(tiff, size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if ((flags & ICCP_FLAG) != 0 && WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    m.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return m;
}

// The frame as stored made upright, with its profile.
DecodeResult WithMetadata(DecodeResult result, const Metadata& m) {
  result.frame = ApplyOrientation(std::move(result.frame), m.orientation);
  result.frame.iccProfile = m.iccProfile;
  return result;
}

DecodeResult DecodeAnimation(ByteSpan in, int frame, const Limits& limits,
                             std::unique_ptr<FrameCursor>* cursor) {
  auto decode = [frame](WebpAnimation& animation) {
    DecodeResult result;
    result.frame = animation.DecodeThrough(frame);
    result.frameCount = animation.frameCount();
    return result;
  };
  if (!cursor) {
    WebpAnimation animation(in, limits);
    return decode(animation);
  }
  return DecodeWithCursor<WebpAnimation>(
      *cursor, in, limits, [frame](const WebpAnimation& a) { return a.count() <= frame; }, decode);
}

}  // namespace

DecodeResult formats::DecodeWebp(ByteSpan in, int frame, const Limits& limits,
                                 std::unique_ptr<FrameCursor>* cursor) {
  if (frame < 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::WebP, "negative frame index");
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(in.data, in.size, &features);
  if (status != VP8_STATUS_OK) {
    throw ImagingError(
        status == VP8_STATUS_UNSUPPORTED_FEATURE ? ErrorKind::Unsupported : ErrorKind::Corrupt,
        Format::WebP, "invalid WebP header");
  }
  const Metadata metadata = ReadMetadata(in);
  if (features.has_animation) {
    return WithMetadata(DecodeAnimation(in, frame, limits, cursor), metadata);
  }
  if (frame != 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::WebP, "WebP has one frame");
  if (features.width <= 0 || features.height <= 0) {
    throw ImagingError(ErrorKind::Corrupt, Format::WebP, "WebP image has no area");
  }
  const auto width = static_cast<uint32_t>(features.width);
  const auto height = static_cast<uint32_t>(features.height);
  MemoryBudget budget(Format::WebP, limits, in.size);
  // A lossless picture is decoded whole into the library's own ARGB buffer.
  if (features.format == 2) budget.Picture(width, height, 4, "the WebP library's picture");
  budget.Picture(width, height, 3, "the output");
  // Turning by a quarter (orientations 5 to 8) copies the picture.
  if (metadata.orientation >= 5 && metadata.orientation <= 8) {
    budget.Picture(width, height, 3, "the turned copy");
  }
  DecodeResult result;
  if (features.has_alpha) {
    // Written whole by the library when it succeeds.
    ByteBuffer rgba;
    SizeForOverwrite(rgba, budget.Picture(width, height, 4, "the RGBA picture"), limits,
                     Format::WebP);
    if (WebPDecodeRGBAInto(in.data, in.size, rgba.data(), rgba.size(),
                           static_cast<int>(width * 4)) == nullptr) {
      FailStill(in, MODE_RGBA, rgba.data(), rgba.size(), static_cast<int>(width * 4), height);
    }
    result.frame = RgbaOverWhite(rgba.data(), width, height, size_t{width} * 4, limits);
  } else {
    Frame f;
    f.width = width;
    f.height = height;
    f.kind = PixelKind::Rgb24;
    // Written whole by the library when it succeeds.
    SizeForOverwrite(f.pixels, CheckedFrameBytes(Format::WebP, width, height, 3, limits), limits,
                     Format::WebP);
    if (WebPDecodeRGBInto(in.data, in.size, f.pixels.data(), f.pixels.size(),
                          static_cast<int>(f.stride())) == nullptr) {
      FailStill(in, MODE_RGB, f.pixels.data(), f.pixels.size(), static_cast<int>(f.stride()),
                height);
    }
    result.frame = std::move(f);
  }
  result.frameCount = 0;
  return WithMetadata(std::move(result), metadata);
}

}  // namespace tessaly::imaging
