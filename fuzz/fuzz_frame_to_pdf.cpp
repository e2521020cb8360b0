// The road of one frame through a conversion: any bytes decoded with small
// limits, the frame written as its temporary JPEG at quality 99 (grey or
// colour, as the run does it) or, when a JPEG cannot hold it (a side over
// 65500 pixels) or it kept 16-bit samples, without loss as the run then
// writes it, and that file embedded as a page of a streamed PDF written to
// memory, plain or encrypted with RC4 (40 or 128 bits, chosen by the
// input's size). Every
// decoded frame must become its page: every step after a successful decode
// must succeed.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/pdf/checked_output_device_internal.h"
#include "engine/pdf/pdf_output.h"
#include "engine/run/page_geometry.h"
#include "fuzz/fuzz_common.h"
#include "imaging/image.h"
#include "imaging/lossless.h"
#include "imaging/prepare.h"

namespace {

// A private folder for the temporary JPEG, made once per process.
const std::string& JpegPath() {
  static const std::string path = tessaly::fuzz::PrivateScratchPath("ATemp0.jpg");
  return path;
}

// The PDF goes to an in-memory file, rewound for each input.
int PdfFile() {
  static const int fd = [] {
    const int f = memfd_create("fuzz.pdf", MFD_CLOEXEC);
    if (f < 0) std::abort();
    return f;
  }();
  if (ftruncate(fd, 0) != 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  // 16-bit samples kept, as a lossless run keeps them: such a frame goes
  // in without loss at 16 bits.
  imaging::Limits limits = fuzz::FuzzLimits(fuzz::kFuzzCanvasPixels);
  limits.keepSixteenBits = true;
  imaging::Image image(limits);
  if (!image.LoadFromMemory(data, size)) return 0;
  fuzz::CheckFrame(image.frame(), limits);
  fuzz::CheckSamples16(image.frame(), limits);

  const std::string& jpeg = JpegPath();
  std::optional<imaging::StoredImage> stored;
  try {
    if (imaging::JpegCanHold(image.GetWidth(), image.GetHeight()) &&
        image.frame().samples16.empty()) {
      imaging::SaveFrameJpeg(image, jpeg);
    } else {
      stored = imaging::WriteLosslessFrame(image.frame(), jpeg, limits);
    }
  } catch (const imaging::ImagingError& e) {
    // A decoded frame always gets its picture file.
    std::fprintf(stderr, "the frame's picture could not be written: %s\n", e.what());
    std::abort();
  }
  struct stat st {};
  if (stat(jpeg.c_str(), &st) != 0) std::abort();
  image.Destroy();

  std::optional<EncryptionOptions> encryption;
  if (size % 3 != 0) {
    encryption.emplace();
    encryption->userPassword = size % 2 == 0 ? "" : "user";
    encryption->ownerPassword = "owner";
    encryption->key128 = size % 3 == 2;
    encryption->permissions = 4;
  }
  const int fd = PdfFile();
  {
    internal::CheckedOutputDevice device(fd, "fuzz.pdf");
    OutputOptions options;
    options.device = &device;
    options.fixedCreationDate = "D:20090305090700Z";
    try {
      PdfOutput pdf("fuzz.pdf", DocumentKind::SingleFile, encryption, options);
      const auto embedded = stored ? pdf.EmbedImage(jpeg, *stored) : pdf.EmbedJpeg(jpeg);
      const double w = PdfOutput::ImageWidth(*embedded);
      const double h = PdfOutput::ImageHeight(*embedded);
      ConversionSettings s;
      const PageSize page = PageSizeFromImage(s, w, h);
      const Placement place = PlaceImage(s, false, w, h, page.width, page.height);
      pdf.AddPage(*embedded, page, place);
      pdf.AddBookmark("frame.jpg");
      pdf.SetInfo(s);
      pdf.Commit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the frame's page could not be written: %s\n", e.what());
      std::abort();
    }
  }
  unlink(jpeg.c_str());
  // The file is whole: a header and an end-of-file marker at its end.
  char head[5] = {};
  char tail[6] = {};
  const off_t length = lseek(fd, 0, SEEK_END);
  if (length < 16 || pread(fd, head, 5, 0) != 5 || pread(fd, tail, 6, length - 6) != 6 ||
      std::memcmp(head, "%PDF-", 5) != 0 || memmem(tail, 6, "%%EOF", 5) == nullptr) {
    std::abort();
  }
  return 0;
}
