// PNG through the run's decoding entry point (libpng), with small limits;
// then decoded once more keeping 16-bit samples, as a lossless run asks:
// the same outcome and picture size, the samples beside the pixels. The
// chunks' CRCs are made right first, so that mutations reach libpng's
// reading and ours; CRCs as they came are checked when the input's size
// is a multiple of 8.
#include "fuzz/fuzz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  using namespace tessaly;
  const std::vector<uint8_t> mended = size % 8 == 0 ? std::vector<uint8_t>(input, input + size)
                                                    : fuzz::WithPngCrcsMended(input, size);
  const uint8_t* data = mended.data();
  const int kept = fuzz::FuzzFormat(imaging::Format::Png, data, size);
  if (kept != 0) return kept;
  fuzz::CheckDeepDecode(data, size, fuzz::FuzzLimits());
  return 0;
}
