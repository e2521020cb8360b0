// GIF through the run's decoding entry point (giflib and our compositing of
// the animation), with small limits: the first frame and the last one.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzFormat(tessaly::imaging::Format::Gif, data, size);
}
