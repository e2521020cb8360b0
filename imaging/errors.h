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

 private:
  ErrorKind kind_;
  Format format_;
};

}  // namespace tessaly::imaging
