// The image object: content detection, loading a frame through the right
// decoder, the depth change, JPEG saving, and the scaled preview decode.
#include "imaging/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "imaging/decoder.h"
#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// The length is passed in because several signatures contain zero bytes, where strlen would stop
// early.
bool StartsWith(const uint8_t* d, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(d, magic, n) == 0;
}

// Least significant byte first, whatever the machine's own order: 28 00 00 00 (hex) gives 40. The
// caller must have 4 bytes at p.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Sizes of the DIB headers that BMP files (Windows and OS/2) carry.
bool PlausibleDibHeaderSize(uint32_t n) {
  switch (n) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

bool IsBmp(const uint8_t* d, size_t size) {
  // 14 bytes of file header plus the 4-byte size of the DIB header, which keeps the Le32 read at
  // offset 14 within the data.
  if (size < 18) return false;
  if (d[0] == 'B' && d[1] == 'M') return true;
  // OS/2 variants: bitmap array, colour icon/pointer, icon, pointer. They
  // share two-letter tags with other data, so the header size must fit too.
  static const char* const kOs2[] = {"BA", "CI", "CP", "IC", "PT"};
  for (const char* tag : kOs2) {
    if (d[0] == tag[0] && d[1] == tag[1]) {
      // Of the tags in the table only BA starts with B. Its array header is 14 bytes long, so the
      // nested tag stands at 14 and 15.
      if (tag[0] == 'B') {
        // An array: the first element's own file header follows.
        return size >= 32 && d[14] == 'B' && (d[15] == 'M' || d[15] == 'A');
      }
      return PlausibleDibHeaderSize(Le32(d + 14));
    }
  }
  return false;
}

// The signature is a single byte, so the version, encoding, depth and plane count must be
// plausible as well. Requiring the full 128-byte header also covers the read of d[65].
bool IsPcx(const uint8_t* d, size_t size) {
  if (size < 128 || d[0] != 0x0A) return false;
  const uint8_t version = d[1];
  const uint8_t encoding = d[2];
  const uint8_t bits = d[3];
  const uint8_t planes = d[65];
  const bool versionOk =
      version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
  const bool bitsOk = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  const bool planesOk = planes >= 1 && planes <= 4;
  return versionOk && encoding <= 1 && bitsOk && planesOk;
}

// The digit must be followed by white space or a comment: "P6" and a newline pass, "P65" does not.
bool IsPnm(const uint8_t* d, size_t size) {
  if (size < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '7') return false;
  const uint8_t c = d[2];
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '#';
}

struct Decoded {
  Format format;
  DecodeResult result;
};

// Only TIFF, GIF and WebP take the cursor, through which a later call can carry on from an earlier
// frame. The format is detected before the frame index is checked, so that the error for a
// negative index can name it.
Decoded DecodeAny(const uint8_t* data, size_t size, int frame, const Limits& limits,
                  std::unique_ptr<FrameCursor>* cursor = nullptr) {
  const Format format = DetectFormat(data, size);
  const ByteSpan in{data, size};
  if (frame < 0) throw ImagingError(ErrorKind::NoSuchFrame, format, "negative frame index");
  switch (format) {
    case Format::Bmp:
      return {format, DecodeBmp(in, frame, limits)};
    case Format::Jpeg:
      return {format, DecodeJpeg(in, frame, limits)};
    case Format::Png:
      return {format, DecodePng(in, frame, limits)};
    case Format::Tiff:
      return {format, DecodeTiff(in, frame, limits, cursor)};
    case Format::Gif:
      return {format, DecodeGif(in, frame, limits, cursor)};
    case Format::Pcx:
      return {format, DecodePcx(in, frame, limits)};
    case Format::Pnm:
      return {format, DecodePnm(in, frame, limits)};
    case Format::Jpeg2000:
      return {format, DecodeJpeg2000(in, frame, limits)};
    case Format::WebP:
      return {format, DecodeWebp(in, frame, limits, cursor)};
    case Format::Unknown:
      break;
  }
  throw ImagingError(ErrorKind::Unrecognised, Format::Unknown, "unrecognised image format");
}

// The whole content of a file, read into memory. Reading (rather than
// mapping) means a file truncated by another process while we decode it
// gives a short read here, never a SIGBUS inside a decoder.
class FileBytes {
 public:
  FileBytes(const std::string& path, uint64_t maxBytes) {
    // Non-blocking, so that a FIFO (or a device) given as an image is
    // refused below instead of waiting forever for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) Fail(path, ErrnoText(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(path, ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file");
    const auto declared = static_cast<uint64_t>(st.st_size);
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly maxBytes is accepted.
    if (declared > maxBytes) {
      throw ImagingError(ErrorKind::LimitExceeded, Format::Unknown,
                         path + " is larger than the memory limit");
    }
    bytes_.resize(static_cast<size_t>(declared));
    size_t got = 0;
    // One read may return less than asked for, so the loop adds up the pieces and retries after a
    // signal. Bytes appended to the file since fstat are not read.
    while (got < bytes_.size()) {
      const ssize_t n = ::read(fd_, bytes_.data() + got, bytes_.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path, ErrnoText(errno));
      }
      if (n == 0) break;  // shrunk since fstat: decode what is there
      got += static_cast<size_t>(n);
    }
    // Trims the buffer to what arrived: 1000 bytes declared and 600 read leave a size of 600, not
    // a tail of unset bytes.
    bytes_.resize(got);
    ::close(fd_);
    fd_ = -1;
  }
  ~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // Null for an empty file, which DetectFormat reports as Unknown.
  const uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  ByteBuffer Release() { return std::move(bytes_); }

 private:
  // Closes the descriptor itself, because a destructor does not run for an object whose
  // constructor throws. The errno text is built by the caller before this close can change errno.
  [[noreturn]] void Fail(const std::string& path, const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw ImagingError(ErrorKind::Unreadable, Format::Unknown, "cannot read " + path + ": " + why);
  }
  int fd_ = -1;
  ByteBuffer bytes_;  // not cleared before the file's bytes are read in
};

}  // namespace

// Looks only at the leading bytes, so a match does not mean that the file will decode. The long
// signatures are tried first and the looser BMP, PNM and PCX tests last, so that they see only
// data nothing else has claimed.
Format DetectFormat(const uint8_t* data, size_t size) {
  if (data == nullptr) return Format::Unknown;
  const uint8_t* d = data;
  if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  if (StartsWith(d, size, "\x89PNG\r\n\x1a\n", 8)) return Format::Png;
  // II and MM give the byte order. The number after it is 42 ('*') for classic TIFF and 43 ('+')
  // for BigTIFF.
  if (StartsWith(d, size, "II*\0", 4) || StartsWith(d, size, "MM\0*", 4) ||
      StartsWith(d, size, "II+\0", 4) || StartsWith(d, size, "MM\0+", 4)) {
    return Format::Tiff;
  }
  if (StartsWith(d, size, "GIF87a", 6) || StartsWith(d, size, "GIF89a", 6)) return Format::Gif;
  if (StartsWith(d, size, "\0\0\0\x0cjP  \r\n\x87\n", 12)) return Format::Jpeg2000;
  // A bare JPEG 2000 codestream, without the JP2 file wrapper matched above.
  if (StartsWith(d, size, "\xff\x4f\xff\x51", 4)) return Format::Jpeg2000;
  // Bytes 4 to 7 hold the RIFF size and are skipped.
  if (size >= 12 && StartsWith(d, size, "RIFF", 4) && std::memcmp(d + 8, "WEBP", 4) == 0) {
    return Format::WebP;
  }
  if (IsBmp(d, size)) return Format::Bmp;
  if (IsPnm(d, size)) return Format::Pnm;
  if (IsPcx(d, size)) return Format::Pcx;
  return Format::Unknown;
}

// Clears the previous picture first, so that a file which cannot be read does not leave the old
// one in place. Failures thrown while reading and those Decode has stored in error_ both end at
// the About call, which gives the path.
bool Image::Load(const std::string& path) {
  Destroy();
  try {
    FileBytes file(path, limits_.maxMemoryBytes);
    if (LoadFromMemory(file.data(), file.size())) return true;
  } catch (const ImagingError& e) {
    error_ = e;
  } catch (const std::bad_alloc&) {
    error_ = ImagingError(ErrorKind::LimitExceeded, Format::Unknown, "out of memory");
  }
  if (error_) error_->About(path, -1);
  return false;
}

bool Image::LoadFromMemory(const uint8_t* data, size_t size) { return Decode(data, size, nullptr); }

// The cursor reads bytes, so it is declared after them and destroyed before them. The buffer must
// not change while a cursor exists.
struct FrameSequence::Impl {
  std::string path;
  ByteBuffer bytes;
  std::unique_ptr<FrameCursor> cursor;  // reads `bytes`
};

// Only reads the file. Its format is not looked at here, so unrecognised content shows up as an
// error when a frame is loaded.
FrameSequence::FrameSequence(const std::string& path, const Limits& limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  try {
    impl_->bytes = FileBytes(path, limits.maxMemoryBytes).Release();
  } catch (ImagingError& e) {
    // The exception is caught by non-const reference, so the path is added to the very object that
    // the bare throw passes on.
    e.About(path, -1);
    throw;
  } catch (const std::bad_alloc&) {
    throw ImagingError(ErrorKind::LimitExceeded, Format::Unknown, "out of memory").About(path, -1);
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
FrameSequence::~FrameSequence() = default;

const std::string& FrameSequence::path() const { return impl_->path; }
const ByteBuffer& FrameSequence::bytes() const { return impl_->bytes; }

bool FrameSequence::TranscodeJpeg(const std::string& path, int quality, const Limits& limits,
                                  Resolution* stated, std::vector<uint8_t>* iccProfile,
                                  Frame* grey) const {
  const ByteBuffer& bytes = impl_->bytes;
  const uint8_t* data = bytes.empty() ? nullptr : bytes.data();
  // False here means that the content is not JPEG, and nothing has been written. The cursor is not
  // involved.
  if (DetectFormat(data, bytes.size()) != Format::Jpeg) return false;
  try {
    // The namespace is spelled out because the member of the same name hides the free function.
    return imaging::TranscodeJpeg(ByteSpan{data, bytes.size()}, path, quality, limits, stated,
                                  iccProfile, grey);
  } catch (const std::bad_alloc&) {
    throw ImagingError(ErrorKind::LimitExceeded, Format::Jpeg, "out of memory");
  }
}

// Returns 0 when the count is not known in advance: for formats other than TIFF, and when counting
// fails. The failure itself is dropped, and the cursor is reset so that a later Load does not
// carry on from a reader that failed.
int FrameSequence::FrameCountBeforeDecoding(const Limits& limits) {
  const ByteBuffer& bytes = impl_->bytes;
  const uint8_t* data = bytes.empty() ? nullptr : bytes.data();
  if (DetectFormat(data, bytes.size()) != Format::Tiff) return 0;
  try {
    return CountTiffPages(ByteSpan{data, bytes.size()}, limits, &impl_->cursor);
  } catch (const ImagingError&) {
  } catch (const std::bad_alloc&) {
  }
  impl_->cursor.reset();
  return 0;
}

// Passes the sequence's own cursor, so loading frames in ascending order can go on from the last
// one. A GIF reader that has drawn frame 2 has counted 3 images and cannot serve frame 1 again.
// The call changes the cursor, so two threads must not load from one sequence at once.
bool Image::Load(FrameSequence& frames) {
  FrameSequence::Impl& f = *frames.impl_;
  if (Decode(f.bytes.empty() ? nullptr : f.bytes.data(), f.bytes.size(), &f.cursor)) return true;
  if (error_) error_->About(f.path, -1);
  return false;
}

bool Image::Decode(const uint8_t* data, size_t size, std::unique_ptr<FrameCursor>* cursor) {
  Destroy();
  // Set outside the try block so that it survives a failure and the out-of-memory error can name
  // the format.
  format_ = DetectFormat(data, size);
  try {
    Decoded d = DecodeAny(data, size, requestedFrame_, limits_, cursor);
    // An empty frame counts as a failure, so a true result means there is a picture.
    if (d.result.frame.empty()) {
      throw ImagingError(ErrorKind::Corrupt, d.format, "the decoder produced no picture");
    }
    frame_ = std::move(d.result.frame);
    numFrames_ = d.result.frameCount;
    // Kept for WriteJpegFile, which counts the file against the memory limit.
    fileBytes_ = size;
    return true;
  } catch (const ImagingError& e) {
    error_ = e;
  } catch (const std::bad_alloc&) {
    error_ = ImagingError(ErrorKind::LimitExceeded, format_, "out of memory");
  }
  // Both handlers have set error_ by now, so it can be dereferenced. After a failure, format_ and
  // error_ remain while the frame and count are cleared.
  error_->About({}, requestedFrame_);
  frame_ = Frame{};
  numFrames_ = 0;
  return false;
}

void Image::IncreaseBpp24() { GreyToRgb(frame_); }

// Reduces an ImagingError to false. Call WriteJpegFile to learn the reason.
bool Image::SaveJpeg(const std::string& path) const {
  try {
    WriteJpegFile(path);
    return true;
  } catch (const ImagingError&) {
    return false;
  }
}

void Image::WriteJpegFile(const std::string& path) const {
  if (!IsValid()) {
    // Nothing to write: make sure no stale file is taken for this picture.
    struct stat st {};
    // lstat does not follow a symbolic link, so only a regular file at the path itself is removed.
    // Links and devices stay.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    throw ImagingError(ErrorKind::EncodeFailed, Format::Jpeg,
                       "cannot write " + path + ": no picture to write");
  }
  try {
    // What the decode's budget leaves besides the file and the frame.
    const uint64_t held = fileBytes_ + frame_.pixels.size();
    // Stops at 0 instead of wrapping: with a limit of 100 MB, a 10 MB file and a 60 MB frame leave
    // 30 MB, while a 110 MB total leaves nothing.
    const uint64_t left = limits_.maxMemoryBytes > held ? limits_.maxMemoryBytes - held : 0;
    WriteJpeg(frame_, jpegQuality_, path, WriterThreads(limits_), left, limits_.cancel);
  } catch (const std::bad_alloc&) {
    // Thrown before the file was created.
    throw ImagingError(ErrorKind::LimitExceeded, Format::Jpeg,
                       "cannot write " + path + ": out of memory");
  }
}

// Destroy runs after the move, so the image does not keep the count and format of a picture it has
// given away.
Frame Image::TakeFrame() {
  Frame frame = std::move(frame_);
  Destroy();
  return frame;
}

// Clears the results of a load only. The requested frame, the limits and the JPEG quality stay for
// the next one.
void Image::Destroy() {
  frame_ = Frame{};
  numFrames_ = 0;
  fileBytes_ = 0;
  format_ = Format::Unknown;
  error_.reset();
}

Frame DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight,
                    const Limits& requested) {
  return DecodePreview(path, maxWidth, maxHeight, requested, nullptr);
}

// Decodes the first frame only. Errors are thrown to the caller, not stored as Image::Load does.
// The limits are copied because partialPictures is switched on for this call alone.
Frame DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight,
                    const Limits& requested, int* pages) {
  // A preview shows what it can of a picture whose data ends early.
  Limits limits = requested;
  limits.partialPictures = true;
  FileBytes file(path, limits.maxMemoryBytes);
  const Format format = DetectFormat(file.data(), file.size());
  Frame full;
  int frames = 1;
  if (format == Format::Jpeg) {
    full = DecodeJpegScaled(ByteSpan{file.data(), file.size()}, maxWidth, maxHeight, limits).frame;
  } else {
    DecodeResult decoded = DecodeAny(file.data(), file.size(), 0, limits).result;
    full = std::move(decoded.frame);
    // Reports at least one page even if the decoder gives a lower count. JPEG keeps the initial 1.
    frames = std::max(1, decoded.frameCount);
  }
  if (full.empty())
    throw ImagingError(ErrorKind::Corrupt, format, "the decoder produced no picture");
  // Written only once a picture has been decoded, so after an earlier error the caller's value is
  // unchanged.
  if (pages) *pages = frames;
  // The JPEG result passes through here too, so both paths end with the same size bounds.
  return DownscaleToFit(full, maxWidth, maxHeight);
}

}  // namespace tessaly::imaging
