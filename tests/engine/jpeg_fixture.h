// Small JPEG files written with libjpeg for the PDF tests and the benchmark.
#pragma once

#include <string>

namespace tessaly::test {

// A width x height JPEG with 1 (grey), 3 (RGB) or 4 (CMYK) components.
// `noise` fills it with pseudo-random pixels (large files); otherwise a
// gradient (small files). Throws std::runtime_error on failure.
void WriteTestJpeg(const std::string& path, int width, int height, int components,
                   bool noise = false, int quality = 90);

}  // namespace tessaly::test
