// Fuzzes the BMP decoder directly, with small limits.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tessaly::fuzz::FuzzDecoder(tessaly::imaging::DecodeBmp, data, size);
}
