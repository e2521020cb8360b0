// Decodes one file the way the conversion run does (DecodeImage with the
// layer's default limits, then its last frame afresh) and prints the
// outcome on one line:
//   decoded WIDTHxHEIGHT frames N
//   refused KIND FORMAT: CAUSE
// Run under a memory cap by the resource-limit tests.
#include <cstdio>
#include <optional>

#include "imaging/prepare.h"

namespace {

const char* KindName(tessaly::imaging::ErrorKind kind) {
  using tessaly::imaging::ErrorKind;
  switch (kind) {
    case ErrorKind::Unreadable:
      return "Unreadable";
    case ErrorKind::Unrecognised:
      return "Unrecognised";
    case ErrorKind::Corrupt:
      return "Corrupt";
    case ErrorKind::Unsupported:
      return "Unsupported";
    case ErrorKind::LimitExceeded:
      return "LimitExceeded";
    case ErrorKind::NoSuchFrame:
      return "NoSuchFrame";
    case ErrorKind::WriteFailed:
      return "WriteFailed";
    case ErrorKind::EncodeFailed:
      return "EncodeFailed";
    case ErrorKind::Cancelled:
      return "Cancelled";
  }
  return "?";
}

void PrintRefusal(const tessaly::imaging::ImagingError& e) {
  std::printf("refused %s %s: %s\n", KindName(e.kind()), tessaly::imaging::FormatName(e.format()),
              e.what());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessaly::imaging;
  if (argc != 2) {
    std::fprintf(stderr, "usage: limit_probe FILE\n");
    return 2;
  }
  std::optional<ImagingError> error;
  const auto image = DecodeImage(argv[1], Limits{}, &error);
  if (!image) {
    if (!error) return 3;
    PrintRefusal(*error);
    return 0;
  }
  const int frames = FrameCount(*image);
  if (frames > 1) {
    Image last;
    last.SetFrame(frames - 1);
    if (!last.Load(argv[1])) {
      PrintRefusal(*last.error());
      return 0;
    }
  }
  std::printf("decoded %ux%u frames %d\n", image->GetWidth(), image->GetHeight(), frames);
  return 0;
}
