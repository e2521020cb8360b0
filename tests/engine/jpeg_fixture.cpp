/*
 * Writes one JPEG through libjpeg, a row at a time, into a file that is closed on return or throw.
 * Rows hold either a repeatable pseudo-random stream or a gradient. Failing to open or flush the
 * file throws, while libjpeg's own errors exit the process.
 */
#include "tests/engine/jpeg_fixture.h"

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tessaly::test {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

void WriteTestJpeg(const std::string& path, int width, int height, int components, bool noise,
                   int quality) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + path);

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);  // errors end the test program: fine here
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Works from in_color_space, so that is set first; it also resets the quantisation tables, so
  // the quality has to come after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
  std::vector<JSAMPLE> row(rowBytes);
  uint32_t state = 12345;
  while (cinfo.next_scanline < cinfo.image_height) {
    const unsigned y = cinfo.next_scanline;
    for (size_t i = 0; i < rowBytes; ++i) {
      if (noise) {
        state = state * 1664525u + 1013904223u;
        row[i] = static_cast<JSAMPLE>(state >> 24);
      } else {
        const size_t x = i / static_cast<size_t>(components);
        // With 3 components and width 100, i = 151 in row 10 is x 50, component 1: 127 + 10 + 60 =
        // 197.
        row[i] =
            static_cast<JSAMPLE>((x * 255 / static_cast<size_t>(width) + y + i % 3 * 60) & 0xFF);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // FileCloser drops the result of fclose, so a failed write has to be noticed here.
  if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace tessaly::test
