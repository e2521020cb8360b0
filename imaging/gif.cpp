// GIF decoding over giflib, reading from memory. A frame is what a viewer
// shows at that point of the animation: every image up to it is drawn on
// the logical screen, applying the disposal methods of the ones before.
// The screen starts white (transparency on paper); transparent pixels let
// the screen show through.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/format_module_internal.h"
#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

struct GifSource {
  ByteSpan in;
  size_t pos = 0;
};

int ReadGif(GifFileType* gif, GifByteType* buf, int n) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  if (n <= 0) return 0;
  const size_t take = std::min(static_cast<size_t>(n), s->in.size - s->pos);
  std::memcpy(buf, s->in.data + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

[[noreturn]] void Fail(ErrorKind kind, int code, const char* fallback) {
  const char* msg = code != 0 ? GifErrorString(code) : nullptr;
  throw ImagingError(kind, Format::Gif, msg != nullptr ? msg : fallback);
}

struct Gce {
  int disposal = 0;      // 0/1 leave, 2 restore to background, 3 restore previous
  int transparent = -1;  // palette index drawn as transparent, or -1
};

// A colour map as 8-bit RGB triples; a file without any map uses the grey
// ramp, as the common decoders do.
struct Palette {
  uint8_t rgb[256 * 3];
  int count;
};

Palette MakePalette(const ColorMapObject* map) {
  Palette p{};
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
    for (int i = 0; i < 256; ++i) {
      p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = static_cast<uint8_t>(i);
    }
    p.count = 256;
    return p;
  }
  p.count = std::min(map->ColorCount, 256);
  for (int i = 0; i < p.count; ++i) {
    p.rgb[3 * i] = map->Colors[i].Red;
    p.rgb[3 * i + 1] = map->Colors[i].Green;
    p.rgb[3 * i + 2] = map->Colors[i].Blue;
  }
  return p;
}

struct Rect {
  int64_t left, top, right, bottom;  // right and bottom exclusive
};

void FillWhite(ByteBuffer& canvas, uint32_t width, const Rect& r) {
  for (int64_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row =
        canvas.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(r.left)) * 3;
    std::memset(row, 255, static_cast<size_t>(r.right - r.left) * 3);
  }
}

// The animation as a viewer plays it: images are read in file order and
// drawn on the screen; the state after any image can be carried on from.
class GifAnimation final : public FrameCursor {
 public:
  GifAnimation(ByteSpan in, const Limits& limits)
      : FrameCursor(in), src_{in, 0}, limits_(limits), fileBytes_(in.size) {
    int openError = 0;
    gif_.reset(DGifOpen(&src_, ReadGif, &openError));
    if (!gif_) Fail(ErrorKind::Corrupt, openError, "not a readable GIF file");
    // The screen; a file that declares none takes the first image's extent.
    width_ = gif_->SWidth > 0 ? static_cast<uint32_t>(gif_->SWidth) : 0;
    height_ = gif_->SHeight > 0 ? static_cast<uint32_t>(gif_->SHeight) : 0;
    global_ = MakePalette(gif_->SColorMap);
  }

  // The screen's pixels as the header declares them; 0 when it declares
  // none (the first image then gives the screen).
  uint64_t ScreenPixels() const { return uint64_t{width_} * height_; }
  // The declared screen against the limits of one frame.
  void CheckScreen() const {
    if (width_ > 0 && height_ > 0) CheckedFrameBytes(Format::Gif, width_, height_, 3, limits_);
  }

  // Whether DrawThrough(frame) can carry on from here.
  bool Reaches(int frame) const { return !spent_ && count_ <= frame; }
  int frameCount = -1;  // the file's, once counted

  // Draws images up to `frame` (which it Reaches) and returns the screen as it
  // shows that frame. With `last`, the screen itself is handed over (no
  // copy) and nothing can be drawn after it. Throws ImagingError,
  // NoSuchFrame when the file ends before it.
  Frame DrawThrough(int frame, bool last) {
    while (count_ <= frame) {
      if (!ReadImage(true)) {
        if (count_ == 0) Fail(ErrorKind::Corrupt, 0, "GIF has no image");
        throw ImagingError(ErrorKind::NoSuchFrame, Format::Gif,
                           "GIF has " + std::to_string(count_) + " frames");
      }
    }
    Frame screen = Screen(last);
    if (last) {
      canvas_ = {};
      saved_ = {};
      spent_ = true;
    }
    return screen;
  }

  // Reads the images after the current one without drawing them and
  // returns the file's frame count. An image whose data the file cuts
  // short counts as its last frame; unless partial pictures are asked
  // for, it fails the whole file (Corrupt, naming that frame and the row
  // where its data ends) before any frame is shown.
  int CountAll() {
    while (ReadImage(false)) {
    }
    if (count_ == 0) Fail(ErrorKind::Corrupt, 0, "GIF has no image");
    if (damaged_ >= 0 && !limits_.partialPictures) {
      std::string cause = GifAnimation(src_.in, limits_).DamageOf(damaged_);
      if (count_ > 1) cause = FrameOfText(damaged_, count_) + ": " + cause;
      throw ImagingError(ErrorKind::Corrupt, Format::Gif, cause);
    }
    return count_;
  }

  // Where the data of image `index` (which a count found cut short) ends:
  // its rows are read, not drawn, up to the first that cannot be.
  std::string DamageOf(int index) {
    GifFileType* g = gif_.get();
    while (count_ < index && ReadImage(false)) {
    }
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (count_ != index || DGifGetRecordType(g, &type) == GIF_ERROR) break;
      if (type == EXTENSION_RECORD_TYPE) {
        if (!ReadExtension()) break;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(g) == GIF_ERROR) break;
      const int height = std::max(0, g->Image.Height);
      line_.resize(static_cast<size_t>(std::max(0, g->Image.Width)));
      int rows = 0;
      while (rows < height && DGifGetLine(g, line_.data(), g->Image.Width) != GIF_ERROR) {
        ThrowIfCancelled(limits_, Format::Gif);
        ++rows;
      }
      return DataEndsText(static_cast<uint64_t>(rows), static_cast<uint64_t>(height));
    }
    return "data ends in its image descriptor";
  }

 private:
  // Reads the next image (and the extensions before it), drawing it when
  // `draw`. False at the end of the readable file. Throws when an image
  // to be drawn is damaged.
  bool ReadImage(bool draw) {
    GifFileType* g = gif_.get();
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(g, &type) == GIF_ERROR)
        return false;  // a missing trailer ends the file
      if (type == EXTENSION_RECORD_TYPE) {
        if (!ReadExtension()) return false;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) return false;  // the trailer, or garbage
      if (DGifGetImageDesc(g) == GIF_ERROR) {
        if (draw) Fail(ErrorKind::Corrupt, g->Error, "bad GIF image descriptor");
        // A descriptor the file cuts off declares an image it does not hold.
        if (src_.pos >= src_.in.size) damaged_ = count_++;
        return false;
      }
      if (static_cast<uint32_t>(count_) >= limits_.maxFrames) {
        throw ImagingError(ErrorKind::LimitExceeded, Format::Gif,
                           "GIF has more than " + std::to_string(limits_.maxFrames) + " frames");
      }
      if (draw) {
        Draw();
      } else if (!SkipImageData()) {
        damaged_ = count_++;
        return false;
      }
      ++count_;
      gce_ = Gce{};
      return true;
    }
  }

  bool ReadExtension() {
    GifFileType* g = gif_.get();
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
      gce_.disposal = (ext[1] >> 2) & 7;
      gce_.transparent = (ext[1] & 1) != 0 ? ext[4] : -1;
    }
    while (ext != nullptr) {
      if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return false;
    }
    return true;
  }

  bool SkipImageData() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    bool skipped = DGifGetCode(gif_.get(), &codeSize, &block) != GIF_ERROR;
    while (skipped && block != nullptr) {
      skipped = DGifGetCodeNext(gif_.get(), &block) != GIF_ERROR;
    }
    return skipped;
  }

  // Undoes the previous image as its disposal method says, then draws the
  // current one.
  void Draw() {
    GifFileType* g = gif_.get();
    const GifImageDesc& d = g->Image;
    if (pendingDisposal_ == 2) {
      FillWhite(canvas_, width_, pendingRect_);
    } else if (pendingDisposal_ == 3 && !saved_.empty()) {
      canvas_.swap(saved_);
    }
    pendingDisposal_ = 0;
    saved_.clear();

    const Palette local = d.ColorMap != nullptr ? MakePalette(d.ColorMap) : global_;
    if (canvas_.empty()) {
      if (width_ == 0 || height_ == 0) {
        width_ = static_cast<uint32_t>(std::max(0, d.Left) + std::max(0, d.Width));
        height_ = static_cast<uint32_t>(std::max(0, d.Top) + std::max(0, d.Height));
      }
      // The screen and the frame handed out must fit the memory limit.
      Budget(gce_.disposal == 3);
      ResizeCancellable(canvas_, size_t{width_} * height_ * 3, limits_, Format::Gif, 255);
    }
    const Rect r{std::clamp<int64_t>(d.Left, 0, width_), std::clamp<int64_t>(d.Top, 0, height_),
                 std::clamp<int64_t>(int64_t{d.Left} + d.Width, 0, width_),
                 std::clamp<int64_t>(int64_t{d.Top} + d.Height, 0, height_)};
    if (gce_.disposal == 3) {
      Budget(true);  // and a saved screen
      saved_ = canvas_;
    }
    pendingDisposal_ = gce_.disposal;
    pendingRect_ = r;
    if (r.left >= r.right || r.top >= r.bottom) {
      // Off the screen: nothing to draw.
      if (!SkipImageData()) {
        throw ImagingError(ErrorKind::Corrupt, Format::Gif,
                           DataEndsText(0, static_cast<uint64_t>(std::max(0, d.Height))));
      }
      return;
    }
    // Every pixel of the image is decoded, visible or not: its whole area
    // must be within the limits.
    CheckedFrameBytes(Format::Gif, static_cast<uint64_t>(d.Width), static_cast<uint64_t>(d.Height),
                      1, limits_);
    if (!IsGreyRamp(local.rgb, static_cast<size_t>(local.count))) allGreyRamp_ = false;
    rampEntries_ = std::min(rampEntries_, local.count);
    // Rows arrive in file order; interlaced images in four passes.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(d.Height));
    if (d.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = kStart[p]; y < d.Height; y += kStep[p]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < d.Height; ++y) order.push_back(y);
    }
    line_.resize(static_cast<size_t>(d.Width));
    for (size_t i = 0; i < order.size(); ++i) {
      const int row = order[i];
      ThrowIfCancelled(limits_, Format::Gif);
      if (DGifGetLine(g, line_.data(), d.Width) == GIF_ERROR) {
        // Cut short or unreadable: the rows not drawn keep what the screen
        // showed (a partial picture) or the frame fails.
        DataEnds(Format::Gif, i, order.size(), limits_);
        return;
      }
      const int64_t y = int64_t{d.Top} + row;
      if (y < r.top || y >= r.bottom) continue;
      uint8_t* out = canvas_.data() + static_cast<size_t>(y) * width_ * 3;
      for (int64_t x = r.left; x < r.right; ++x) {
        const int idx = line_[static_cast<size_t>(x - d.Left)];
        if (idx == gce_.transparent) continue;
        uint8_t* px = out + static_cast<size_t>(x) * 3;
        if (idx < local.count) {
          std::memcpy(px, local.rgb + 3 * idx, 3);
        } else {
          px[0] = px[1] = px[2] = 0;
        }
      }
    }
  }

  // Counts what the animation holds at once against the memory limit: the
  // file, the screen, the frame handed out, and the saved screen when the
  // image restores the previous one.
  void Budget(bool saved) const {
    MemoryBudget budget(Format::Gif, limits_, fileBytes_);
    budget.Picture(width_, height_, 3, "the screen");
    budget.Picture(width_, height_, 3, "the frame handed out");
    if (saved) budget.Picture(width_, height_, 3, "the saved screen");
  }

  // The screen as a frame: grey levels when every colour drawn so far came
  // from a grey ramp and the white screen shows nowhere the ramp has no
  // white; RGB otherwise.
  Frame Screen(bool handOver) {
    Frame result;
    result.width = width_;
    result.height = height_;
    result.kind = PixelKind::Rgb24;
    const size_t n = static_cast<size_t>(width_) * height_;
    bool grey = allGreyRamp_;
    for (size_t i = 0; i < n && grey; ++i) {
      const uint8_t* p = canvas_.data() + 3 * i;
      grey = p[0] == p[1] && p[1] == p[2] && p[0] < rampEntries_;
    }
    if (grey) {
      result.pixels.resize(n);
      for (size_t i = 0; i < n; ++i) result.pixels[i] = canvas_[3 * i];
      result.kind = PixelKind::Gray8;
    } else {
      result.pixels = handOver ? std::move(canvas_) : canvas_;
    }
    return result;
  }

  GifSource src_;
  Limits limits_;
  uint64_t fileBytes_;
  std::unique_ptr<GifFileType, GifCloser> gif_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  Palette global_{};
  ByteBuffer canvas_;
  ByteBuffer saved_;  // the screen before the last image, when it restores it
  std::vector<GifPixelType> line_;
  int pendingDisposal_ = 0;  // of the last image drawn, applied before the next
  Rect pendingRect_{0, 0, 0, 0};
  bool allGreyRamp_ = true;
  int rampEntries_ = 256;
  int count_ = 0;
  int damaged_ = -1;    // the image a count found cut short, if any
  bool spent_ = false;  // the screen was handed over
  Gce gce_;
};

}  // namespace

DecodeResult formats::DecodeGif(ByteSpan in, int frame, const Limits& limits,
                                std::unique_ptr<FrameCursor>* cursor) {
  if (frame < 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::Gif, "negative frame index");
  // Every frame is a whole screen: tiny images on a huge screen would
  // cost a screen's work each.
  auto checkFilePixels = [&](const GifAnimation& a, int frames) {
    a.CheckScreen();
    CheckFilePixels(Format::Gif, static_cast<uint64_t>(frames),
                    static_cast<uint64_t>(frames) * a.ScreenPixels(), limits);
  };
  if (!cursor) {
    GifAnimation animation(in, limits);
    const int frames = GifAnimation(in, limits).CountAll();
    checkFilePixels(animation, frames);
    DecodeResult out;
    out.frame = animation.DrawThrough(frame, true);
    out.frameCount = frames;
    return out;
  }
  return DecodeWithCursor<GifAnimation>(
      *cursor, in, limits, [frame](const GifAnimation& a) { return a.Reaches(frame); },
      [&](GifAnimation& animation) {
        if (animation.frameCount < 0) {
          // Counted once, by a reader of its own, so this one can carry on.
          animation.frameCount = GifAnimation(in, limits).CountAll();
        }
        checkFilePixels(animation, animation.frameCount);
        DecodeResult out;
        // The last frame hands the screen over: nothing follows it.
        out.frame = animation.DrawThrough(frame, frame == animation.frameCount - 1);
        out.frameCount = animation.frameCount;
        return out;
      });
}

}  // namespace tessaly::imaging
