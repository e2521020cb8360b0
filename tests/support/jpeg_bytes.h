// JPEG files made in memory by libjpeg, for tests that need a JPEG with
// particular settings.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
// clang-format on

namespace tessaly::test {

// Encodes width x height samples (rows top-down; `components` per pixel:
// 1 grey, 3 RGB, 4 CMYK) with libjpeg's defaults, which `configure` may
// then change (quality, progression, JFIF density, ...).
inline std::vector<uint8_t> EncodeJpegBytes(
    uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& pixels,
    const std::function<void(jpeg_compress_struct&)>& configure = {}) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&c);
  if (configure) configure(c);
  jpeg_start_compress(&c, TRUE);
  const size_t stride = size_t{width} * static_cast<size_t>(components);
  while (c.next_scanline < height) {
    auto row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

// An APP1 EXIF segment (little-endian TIFF) whose one tag is Orientation.
inline std::string ExifOrientationSegment(int orientation) {
  std::string tiff = {'I',
                      'I',
                      42,
                      0,
                      8,
                      0,
                      0,
                      0,  // header, IFD at 8
                      1,
                      0,  // one entry
                      0x12,
                      0x01,
                      3,
                      0,
                      1,
                      0,
                      0,
                      0,  // Orientation, SHORT, count 1
                      static_cast<char>(orientation),
                      0,
                      0,
                      0,  // value
                      0,
                      0,
                      0,
                      0};  // no next IFD
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const size_t length = body.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

}  // namespace tessaly::test
