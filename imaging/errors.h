// Typed errors of the imaging layer. Decoders never print; every library
// warning or error becomes an ImagingError carrying the format and the cause.
#pragma once

#include <stdexcept>
#include <string>

namespace tessaly::imaging {

enum class Format { Unknown, Bmp, Jpeg, Png, Tiff, Gif, Pcx, Pnm, Jpeg2000, WebP };

const char* FormatName(Format f);

// "frame K of F" for frame index `frame` (from 0) of a file of `frameCount`
// frames: how a cause names the frame it concerns (K counts from 1).
std::string FrameOfText(int frame, int frameCount);

enum class ErrorKind {
  Unreadable,     // the file cannot be opened or read
  Unrecognised,   // no decoder recognises the content
  Corrupt,        // the content is malformed or truncated beyond what can be decoded
  Unsupported,    // a valid file using a feature we do not decode (e.g. 12-bit JPEG)
  LimitExceeded,  // dimensions, pixels, frames or memory above the configured limits
  NoSuchFrame,    // a frame index at or beyond the file's frame count
  WriteFailed,    // the writer could not create, write or close its file
  EncodeFailed,   // the JPEG writer could not code the picture (its file is not at fault)
  Cancelled,      // Limits::cancel was set while decoding or writing
};

class ImagingError : public std::runtime_error {
 public:
  ImagingError(ErrorKind kind, Format format, const std::string& cause)
      : std::runtime_error(cause), kind_(kind), format_(format) {}
  ErrorKind kind() const noexcept { return kind_; }
  Format format() const noexcept { return format_; }
  // The file the error concerns; empty when the bytes came from memory.
  const std::string& path() const noexcept { return path_; }
  // The frame (from 0) that was being decoded; -1 when none was.
  int frame() const noexcept { return frame_; }

  // Names the file and the frame, where the error does not name them yet
  // (an empty `path` or a negative `frame` leaves that part as it is).
  ImagingError& About(const std::string& path, int frame) {
    if (path_.empty()) path_ = path;
    if (frame_ < 0) frame_ = frame;
    return *this;
  }

 private:
  ErrorKind kind_;
  Format format_;
  std::string path_;
  int frame_ = -1;
};

}  // namespace tessaly::imaging
