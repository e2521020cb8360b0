// Reading a converted document back through poppler: the images
// pdfimages lists, and the first page rendered, against the input as our
// decoder reads it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "tests/support/test_support.h"

namespace tessaly::test {

inline std::string Tool(const std::string& name) { return "/usr/bin/" + name; }

// Runs a tool, throwing when it fails.
inline void RunTool(const std::vector<std::string>& argv) {
  const CommandResult r = RunCommand(argv);
  if (r.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
}

struct ListedImage {
  std::string colour;  // gray, rgb, cmyk, index
  int bitsPerComponent = 0;
  std::string coding;  // jpeg, image (Flate), ccitt
  int width = 0;
  int height = 0;
};

inline std::vector<ListedImage> ListImages(const std::filesystem::path& pdf,
                                           const std::string& password = {}) {
  std::vector<std::string> argv = {Tool("pdfimages"), "-list"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  argv.push_back(pdf.string());
  const CommandResult r = RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  std::vector<ListedImage> images;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;  // header and rule
    std::istringstream f(line);
    std::string page, num, type, comp, interp;
    ListedImage i;
    f >> page >> num >> type >> i.width >> i.height >> i.colour >> comp >> i.bitsPerComponent >>
        i.coding;
    images.push_back(i);
  }
  return images;
}

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

inline Picture ReadPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  unsigned maxval = 0;
  Picture p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) throw std::runtime_error("not an 8-bit PPM: " + magic);
  p.rgb.resize(size_t{p.width} * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return p;
}

// The first page rendered at four device pixels per image pixel (poppler
// scales up that far without blending neighbours), one sample per pixel.
inline Picture RenderPage(const ScratchDir& dir, const std::filesystem::path& pdf,
                          const std::string& password = {}) {
  std::vector<std::string> argv = {Tool("pdftoppm"), "-r", "288", "-singlefile"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  argv.insert(argv.end(), {pdf.string(), (dir / "page").string()});
  RunTool(argv);
  const Picture big = ReadPpm(ReadFile(dir / "page.ppm"));
  Picture p;
  p.width = big.width / 4;
  p.height = big.height / 4;
  p.rgb.resize(size_t{p.width} * p.height * 3);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const size_t from = ((size_t{y} * 4 + 1) * big.width + size_t{x} * 4 + 1) * 3;
      for (size_t c = 0; c < 3; ++c) p.rgb[(size_t{y} * p.width + x) * 3 + c] = big.rgb[from + c];
    }
  }
  return p;
}

// The input as the normal path decodes it, in RGB.
inline Picture Decode(const std::filesystem::path& input) {
  imaging::Image image;
  if (!image.Load(input.string())) throw std::runtime_error("cannot decode " + input.string());
  const imaging::Frame& f = image.frame();
  Picture p;
  p.width = f.width;
  p.height = f.height;
  p.rgb.reserve(size_t{f.width} * f.height * 3);
  for (size_t i = 0; i < size_t{f.width} * f.height; ++i) {
    for (int c = 0; c < 3; ++c) {
      p.rgb.push_back(f.kind == imaging::PixelKind::Gray8
                          ? f.pixels[i]
                          : f.pixels[i * 3 + static_cast<size_t>(c)]);
    }
  }
  return p;
}

// The first sample further apart than `tolerance`, in words; "" when none.
inline std::string Difference(const Picture& page, const Picture& ref, int tolerance) {
  if (page.width != ref.width || page.height != ref.height) {
    return "size " + std::to_string(page.width) + "x" + std::to_string(page.height) + " vs " +
           std::to_string(ref.width) + "x" + std::to_string(ref.height);
  }
  for (size_t i = 0; i < ref.rgb.size(); ++i) {
    if (std::abs(int{page.rgb[i]} - int{ref.rgb[i]}) > tolerance) {
      const size_t pixel = i / 3;
      return "pixel (" + std::to_string(pixel % ref.width) + ", " +
             std::to_string(pixel / ref.width) + ") sample " + std::to_string(i % 3) + ": " +
             std::to_string(page.rgb[i]) + " vs " + std::to_string(ref.rgb[i]);
    }
  }
  return {};
}

}  // namespace tessaly::test
