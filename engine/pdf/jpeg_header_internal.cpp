#include "engine/pdf/jpeg_header_internal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

#include "base/file_util.h"
#include "imaging/jpeg_segments.h"

namespace tessaly::internal {
namespace {

using imaging::JpegSegment;
using imaging::JpegSegments;
using imaging::JpegWalkProblem;

constexpr size_t kReadStep = 4096;

// The file's headers as far as they were read: the segments already walked
// are dropped, so the buffer never holds more than the segment at hand.
class HeaderBytes {
 public:
  explicit HeaderBytes(int fd) : fd_(fd) {}

  // Appends at least `more` bytes, fewer only at the end of the file (then
  // atEnd()). Throws the errno of a failed read.
  void Read(size_t more) {
    const size_t want = bytes_.size() + more;
    while (bytes_.size() < want && !atEnd_) {
      const size_t have = bytes_.size();
      bytes_.resize(want);
      ssize_t n;
      do {
        n = read(fd_, bytes_.data() + have, want - have);
      } while (n < 0 && errno == EINTR);
      const int error = errno;
      bytes_.resize(have + static_cast<size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0) throw std::system_error(error, std::generic_category());
      if (n == 0) atEnd_ = true;
    }
  }
  // Forgets the first `count` bytes.
  void Drop(size_t count) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool atEnd() const { return atEnd_; }

 private:
  int fd_;
  std::vector<uint8_t> bytes_;
  bool atEnd_ = false;
};

bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// After a walk stopped with BadLength at `at` (where the marker's 0xFF
// stands): the segment's whole size when its length is one that more data
// could satisfy, 0 when the length itself is wrong.
size_t SegmentSizeWanted(const HeaderBytes& in, size_t at) {
  size_t code = at + 1;
  while (code < in.size() && in.data()[code] == 0xFF) ++code;
  if (code + 2 >= in.size()) return 0;
  const size_t length = size_t{in.data()[code + 1]} << 8 | in.data()[code + 2];
  return length < 2 ? 0 : code + 1 + length;
}

}  // namespace

std::string ReadJpegHeader(int fd, JpegHeader& header) {
  HeaderBytes in(fd);
  try {
    in.Read(kReadStep);
    if (in.size() < 2 || in.data()[0] != 0xFF || in.data()[1] != 0xD8) {
      return "it is not a JPEG file";
    }
    in.Drop(2);
    for (;;) {
      JpegSegments walk(in.data(), in.size(), 0);
      JpegSegment segment;
      if (!walk.Next(segment)) {
        size_t wanted = kReadStep;
        switch (walk.problem()) {
          case JpegWalkProblem::NotAMarker:
            return "its JPEG markers are damaged";
          case JpegWalkProblem::BadLength:
            wanted = SegmentSizeWanted(in, walk.offset());
            if (wanted == 0) return "its JPEG markers are damaged";
            break;
          default:
            break;
        }
        if (in.atEnd()) return "the file ends inside its headers";
        in.Read(std::max(kReadStep, wanted - std::min(wanted, in.size())));
        continue;
      }
      if (segment.marker == 0xD9 || segment.marker == 0xDA) return "it has no JPEG frame header";
      if (IsFrameMarker(segment.marker)) {
        if (segment.size < 6) return "its JPEG frame header is damaged";
        const uint8_t* b = segment.body;
        header.precision = b[0];
        header.height = unsigned{b[1]} << 8 | b[2];
        header.width = unsigned{b[3]} << 8 | b[4];
        header.components = b[5];
        if (header.width == 0 || header.height == 0) {
          return "its JPEG frame header gives no width or height";
        }
        if (header.precision != 8) return "it is not an 8-bit JPEG";
        if (header.components != 1 && header.components != 3 && header.components != 4) {
          return "it has " + std::to_string(header.components) + " colour components";
        }
        return {};
      }
      in.Drop(segment.end);
    }
  } catch (const std::system_error& e) {
    return "it cannot be read: " + ErrnoText(e.code().value());
  }
}

}  // namespace tessaly::internal
