// JPEG 2000 (JP2 files and raw codestreams) through the run's decoding entry
// point (openjpeg), with small limits.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzFormat(tessaly::imaging::Format::Jpeg2000, data, size);
}
