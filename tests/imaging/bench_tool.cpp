// A small driver for the benchmarks in bench/ (not a test): prepares one
// frame as the conversion run does, or times preview decodes in-process.
//   imaging_bench_tool prepare INPUT OUTPUT.jpg [FRAME]
//   imaging_bench_tool preview INPUT WIDTH HEIGHT [REPEAT]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/image.h"
#include "imaging/prepare.h"

using namespace tessaly::imaging;

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "prepare" && argc >= 4) {
    const int frame = argc > 4 ? std::atoi(argv[4]) : 0;
    if (frame == 0) {
      // As a run's worker: a plain JPEG goes from its bytes to the
      // temporary JPEG a band of rows at a time; the rest is decoded whole.
      try {
        const FrameSequence frames(argv[2]);
        if (TranscodeFrameJpeg(frames, argv[3], {})) return 0;
      } catch (const ImagingError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
      }
      std::optional<ImagingError> error;
      auto image = DecodeImage(argv[2], {}, &error);
      if (!image) {
        std::fprintf(stderr, "%s\n", error ? error->what() : "cannot decode");
        return 1;
      }
      WriteFrameJpeg(*image, argv[3]);
    } else {
      WriteFrameJpeg(argv[2], frame, argv[3]);
    }
    return 0;
  }
  if (cmd == "preview" && argc >= 5) {
    const auto w = static_cast<uint32_t>(std::atoi(argv[3]));
    const auto h = static_cast<uint32_t>(std::atoi(argv[4]));
    const int repeat = argc > 5 ? std::atoi(argv[5]) : 5;
    // Wall time and this thread's CPU time, best of the runs: on a busy
    // machine the CPU time is the steadier figure.
    double bestWall = 1e9;
    double bestCpu = 1e9;
    Frame f;
    for (int i = 0; i < repeat; ++i) {
      timespec c0{}, c1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      const auto t0 = std::chrono::steady_clock::now();
      f = DecodePreview(argv[2], w, h);
      const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e3 +
                         static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e6;
      bestWall = std::min(bestWall, ms.count());
      bestCpu = std::min(bestCpu, cpu);
    }
    std::printf("%.1f ms wall, %.1f ms cpu, %ux%u\n", bestWall, bestCpu, f.width, f.height);
    return 0;
  }
  std::fprintf(stderr, "usage: imaging_bench_tool prepare IN OUT [FRAME] | preview IN W H [N]\n");
  return 2;
}
