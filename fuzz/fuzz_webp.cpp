// WebP, still and animated, through the run's decoding entry point (libwebp
// and its demuxer), with small limits: the first frame and the last one.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzFormat(tessaly::imaging::Format::WebP, data, size);
}
