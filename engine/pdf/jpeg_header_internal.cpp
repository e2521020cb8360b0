#include "engine/pdf/jpeg_header_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "base/file_util.h"

namespace tessaly::internal {
namespace {

// Sequential reads from a descriptor, counting what was consumed.
class FdReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // -1 at the end of the file; throws the errno on a read error.
  int Byte() {
    if (pos_ == len_) {
      ssize_t n;
      do {
        n = read(fd_, buf_, sizeof buf_);
      } while (n < 0 && errno == EINTR);
      if (n < 0) throw std::system_error(errno, std::generic_category());
      if (n == 0) return -1;
      len_ = static_cast<size_t>(n);
      pos_ = 0;
    }
    return buf_[pos_++];
  }

 private:
  int fd_;
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace

std::string ReadJpegHeader(int fd, JpegHeader& header) {
  FdReader in(fd);
  auto need = [&in]() {
    const int b = in.Byte();
    if (b < 0) throw std::runtime_error("the file ends inside its headers");
    return static_cast<unsigned>(b);
  };
  try {
    if (in.Byte() != 0xFF || in.Byte() != 0xD8) return "it is not a JPEG file";
    for (;;) {
      unsigned b = need();
      if (b != 0xFF) return "its JPEG markers are damaged";
      do {
        b = need();
      } while (b == 0xFF);
      const unsigned marker = b;
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
      if (marker == 0xD9 || marker == 0xDA) return "it has no JPEG frame header";
      const unsigned length = (need() << 8) | need();
      if (length < 2) return "its JPEG markers are damaged";
      const bool frame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (length < 8) return "its JPEG frame header is damaged";
        header.precision = need();
        header.height = (need() << 8) | need();
        header.width = (need() << 8) | need();
        header.components = need();
        if (header.width == 0 || header.height == 0) {
          return "its JPEG frame header gives no width or height";
        }
        if (header.precision != 8) return "it is not an 8-bit JPEG";
        if (header.components != 1 && header.components != 3 && header.components != 4) {
          return "it has " + std::to_string(header.components) + " colour components";
        }
        return {};
      }
      for (unsigned i = 2; i < length; ++i) need();
    }
  } catch (const std::system_error& e) {
    return "it cannot be read: " + ErrnoText(e.code().value());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

}  // namespace tessaly::internal
