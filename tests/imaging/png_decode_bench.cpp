// A bare libpng decode, the yardstick of bench/png_lossless.sh: each PNG
// read from its file and decoded row by row into one row buffer, with no
// transform and nothing written.
//   png_decode_bench REPEAT FILE...
// Decodes all the files REPEAT times and prints the median seconds of one
// pass over them (the wall clock; the process's start is not counted).
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "png_bench_args.h"

namespace {

struct File {
  FILE* f;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
};

// Decodes one file; false (with a message) when libpng refuses it.
bool Decode(const char* path, std::vector<png_byte>& row) {
  File file{std::fopen(path, "rb")};
  if (file.f == nullptr) {
    std::perror(path);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fprintf(stderr, "%s: libpng failed\n", path);
    return false;
  }
  png_init_io(png, file.f);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeat = tessaly::png_bench::RepeatFromArgs(argc, argv);
  if (repeat == 0) return 2;
  std::vector<png_byte> row;
  std::vector<double> seconds;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 2; i < argc; ++i) {
      if (!Decode(argv[i], row)) return 1;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double median = tessaly::png_bench::Median(seconds);
  std::printf("%.4f\n", median);
  return 0;
}
