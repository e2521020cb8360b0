// ExpandStampText on any text: the first bytes choose the page number, the
// clock and the current file name, the rest is the stamp text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/stamps/stamps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  if (size < 8) return -1;
  LocalTime t;
  t.year = 1900 + data[0] * 2;
  t.month = 1 + data[1] % 12;
  t.day = 1 + data[2] % 31;
  t.hour = data[3] % 24;
  t.minute = data[4] % 60;
  RunState state;
  state.pageNumber = data[5] == 0xFF ? 2147483647 : data[5];
  const size_t nameLength = std::min<size_t>(data[6] % 32, size - 7);
  state.currentFileName.assign(reinterpret_cast<const char*>(data) + 7, nameLength);
  std::string text(reinterpret_cast<const char*>(data) + 7 + nameLength, size - 7 - nameLength);
  const size_t before = text.size();
  const FixedClock clock(t);
  ExpandStampText(text, state, clock);
  // Every token grows by at most the longest value it can hold, once per
  // character: no expansion can run away.
  if (text.size() > before * (32 + state.currentFileName.size()) + 64) std::abort();
  return 0;
}
