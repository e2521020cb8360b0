// TIFF through the run's decoding entry point (libtiff), with small limits:
// the first page and the last one.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzFormat(tessaly::imaging::Format::Tiff, data, size);
}
