// The image object: decode one frame of a file whose format is detected
// from its content, plus the operations image preparation relies on.
// Thread-safe in the sense that distinct objects may be used on distinct
// threads at once; the layer has no global mutable state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/errors.h"
#include "imaging/frame.h"

namespace tessaly::imaging {

// Detects the format from the first bytes of a file (never the extension).
Format DetectFormat(const uint8_t* data, size_t size);

class FrameCursor;
class FrameSequence;

class Image {
 public:
  Image() = default;
  explicit Image(const Limits& limits) : limits_(limits) {}

  // Chooses the frame that the next Load decodes (0-based).
  void SetFrame(int frame) { requestedFrame_ = frame; }

  // Decodes the chosen frame of the file. Returns false on failure; error()
  // then tells why. On success the object holds that frame.
  bool Load(const std::string& path);
  bool LoadFromMemory(const uint8_t* data, size_t size);
  // The same from a sequence's bytes; see FrameSequence.
  bool Load(FrameSequence& frames);

  // Frames in the file: multi-frame formats (TIFF, GIF, animated WebP)
  // report their count (a single-page TIFF reports 1), others report 0.
  int GetNumFrames() const { return numFrames_; }

  // True only when the pixels are grey levels of the ramp palette.
  bool IsGrayScale() const { return frame_.kind == PixelKind::Gray8 && !frame_.empty(); }
  // Raises the image to 24-bit RGB; an RGB image is left unchanged.
  void IncreaseBpp24();

  void SetJpegQuality(int quality) { jpegQuality_ = quality; }
  int GetJpegQuality() const { return jpegQuality_; }

  // Writes the image as a baseline JFIF JPEG. Returns false (and leaves no
  // file at path) when there is nothing to write or the write fails.
  bool SaveJpeg(const std::string& path) const;
  // The same, throwing the writer's ImagingError instead of returning
  // false: WriteFailed when the file cannot be created or written,
  // EncodeFailed when the picture cannot be coded (nothing to write, a side
  // over what a JPEG holds), LimitExceeded when memory runs out, Cancelled.
  void WriteJpegFile(const std::string& path) const;

  uint32_t GetWidth() const { return frame_.width; }
  uint32_t GetHeight() const { return frame_.height; }
  Format GetFormat() const { return format_; }
  bool IsValid() const { return !frame_.empty(); }
  const Frame& frame() const { return frame_; }
  // Hands the frame over; the object is left empty, as Destroy leaves it.
  Frame TakeFrame();
  const std::optional<ImagingError>& error() const { return error_; }
  void Destroy();

 private:
  bool Decode(const uint8_t* data, size_t size, std::unique_ptr<FrameCursor>* cursor);

  Limits limits_{};
  int requestedFrame_ = 0;
  int numFrames_ = 0;
  int jpegQuality_ = 75;
  uint64_t fileBytes_ = 0;  // the bytes the frame was decoded from
  Format format_ = Format::Unknown;
  Frame frame_;
  std::optional<ImagingError> error_;
};

// Successive frames of one file, decoded in ascending order (one object per
// thread). The file is read once; an animation (GIF, animated WebP) carries
// its screen from one frame to the next, so frame k+1 costs one frame's work
// instead of drawing k+1 images again, and a TIFF stays open with its pages
// counted. An earlier frame of an animation starts over.
class FrameSequence {
 public:
  // Reads the file; throws ImagingError when it cannot be read.
  explicit FrameSequence(const std::string& path, const Limits& limits = {});
  ~FrameSequence();
  FrameSequence(const FrameSequence&) = delete;
  FrameSequence& operator=(const FrameSequence&) = delete;
  const std::string& path() const;
  // The file's bytes, as read once (the decoders read these).
  const ByteBuffer& bytes() const;

  // Frame 0 of a JPEG written as a JPEG at `quality` row by row, without
  // holding the picture, when that gives what Load and SaveJpeg give: an
  // upright grey or colour (not CMYK) JPEG. False, having written nothing,
  // for any other file. Throws ImagingError: a damaged file (nothing is left
  // at `path`), or kind WriteFailed when the output cannot be written.
  // When written, the resolution the file states goes to *stated, its ICC
  // profile to *iccProfile and the picture in grey levels (GreyOf of the
  // decoded frame, gathered as its rows pass) to *grey (if given).
  bool TranscodeJpeg(const std::string& path, int quality, const Limits& limits,
                     Resolution* stated = nullptr, std::vector<uint8_t>* iccProfile = nullptr,
                     Frame* grey = nullptr) const;

  // The file's frame count where it is known without decoding a frame (the
  // pages of a TIFF, from its directories); 0 otherwise, and for a file that
  // cannot be read that way (decoding it then tells why). What was read is
  // kept for the decode of frame 0.
  int FrameCountBeforeDecoding(const Limits& limits);

 private:
  friend class Image;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Decodes a picture scaled down to fit within maxWidth x maxHeight (keeping
// the aspect ratio, never enlarged) as RGB24, taking the cheapest path
// (DCT scaling for JPEG). A picture whose data ends early is shown as far
// as its decoder keeps it (Limits::partialPictures). Throws ImagingError.
Frame DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight,
                    const Limits& limits = {});
// The same, with the pages the file gives in *pages: its frame count, 1 for
// a file of one picture.
Frame DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight,
                    const Limits& limits, int* pages);

}  // namespace tessaly::imaging
