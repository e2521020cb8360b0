// PNG files written by libpng, for tests that need a PNG of a particular
// colour type, depth, interlacing, palette or profile.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tessaly::test {

struct PngPicture {
  uint32_t width = 40;
  uint32_t height = 30;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;  // Adam7
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // a tRNS chunk for a palette
  std::vector<uint8_t> iccProfile;     // an iCCP chunk named "test"
  // Row bytes as PNG stores them (packed below 8 bits, big-endian at 16);
  // a short row is padded with zeros.
  std::function<std::vector<uint8_t>(uint32_t y, size_t rowBytes)> row;
};

inline size_t PngRowBytes(const PngPicture& picture) {
  int channels = 1;  // grey, or a palette index
  if (picture.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (picture.colourType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (picture.colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  return (size_t{picture.width} * static_cast<size_t>(channels * picture.depth) + 7) / 8;
}

// Indices beyond the palette are written as given (some tests want them).
inline void WritePng(const std::filesystem::path& path, const PngPicture& picture) {
  const size_t rowBytes = PngRowBytes(picture);
  std::vector<std::vector<uint8_t>> rows(picture.height);
  std::vector<png_bytep> rowPointers(picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) {
    rows[y] = picture.row(y, rowBytes);
    rows[y].resize(rowBytes);
    rowPointers[y] = rows[y].data();
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed on " + path.string());
  }
  png_init_io(png, f);
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, picture.width, picture.height, picture.depth, picture.colourType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  }
  if (!picture.paletteAlpha.empty()) {
    png_set_tRNS(png, info, picture.paletteAlpha.data(),
                 static_cast<int>(picture.paletteAlpha.size()), nullptr);
  }
  if (!picture.iccProfile.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, picture.iccProfile.data(),
                 static_cast<png_uint_32>(picture.iccProfile.size()));
  }
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

}  // namespace tessaly::test
