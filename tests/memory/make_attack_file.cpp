// Writes one of the memory tests' files, for measuring by hand:
//   make_attack_file interlaced-png|claiming-png|claiming-jpeg|screen-gif SIDE PATH [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/memory/attack_files.h"

// Builds the chosen kind of file in memory, then writes it to PATH in one go. SIDE serves as both
// width and height. The exit status is 2 for bad arguments and 1 when the file cannot be opened or
// written.
int main(int argc, char** argv) {
  using namespace tessaly::test::attack;
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_attack_file KIND SIDE PATH [FRAMES]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const auto side = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  Bytes bytes;
  if (kind == "interlaced-png") {
    bytes = InterlacedRgbaPng(side);
  } else if (kind == "claiming-png") {
    bytes = PngClaiming(side);
  } else if (kind == "claiming-jpeg") {
    bytes = JpegClaiming(static_cast<uint16_t>(side), static_cast<uint16_t>(side));
  } else if (kind == "screen-gif") {
    // FRAMES is optional and used by this kind alone; without it the GIF gets 4.
    bytes = GifScreen(static_cast<uint16_t>(side), static_cast<uint16_t>(side),
                      argc > 4 ? std::atoi(argv[4]) : 4);
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it can also report buffered data
  // that failed to reach the file.
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
