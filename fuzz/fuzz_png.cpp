// PNG through the run's decoding entry point (libpng), with small limits.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzFormat(tessaly::imaging::Format::Png, data, size);
}
