// Writes one PDF of N pages from one JPEG, as a conversion run would, for
// the benchmarks in bench/pdf_output.sh (memory and time per page).
//   pdf_output_bench OUT.pdf JPEG PAGES [none|rc4-40|rc4-128|aes-256] [separate]
//   pdf_output_bench --make-jpeg OUT.jpg WIDTH HEIGHT   (a photo-like input)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "engine/pdf/pdf_output.h"
#include "engine/run/page_geometry.h"
#include "tests/engine/jpeg_fixture.h"

// Returns 2 for too few arguments, 1 when either mode throws (the message goes to stderr) and 0 on
// success, so a calling script can tell a failed run from a wrong call.
int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--make-jpeg") {
    try {
      tessaly::test::WriteTestJpeg(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), 3,
                                   /*noise=*/true, 75);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pdf_output_bench: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT.pdf JPEG PAGES [none|rc4-40|rc4-128|aes-256] [separate]\n",
                 argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string jpeg = argv[2];
  const int pages = std::atoi(argv[3]);
  const std::string mode = argc > 4 ? argv[4] : "none";
  const bool separate = argc > 5 && std::string(argv[5]) == "separate";
  try {
    std::optional<tessaly::EncryptionOptions> encryption;
    if (mode != "none") {
      // The third value picks the 128-bit key, and aes256 is set apart from it on the next line.
      // With both false, as for rc4-40, the key is 40 bits.
      encryption = tessaly::EncryptionOptions{"user", "owner", mode == "rc4-128", 4};
      encryption->aes256 = mode == "aes-256";
    }
    tessaly::OutputOptions options;
    tessaly::ConversionSettings s;
    s.title = "Benchmark";
    tessaly::PdfOutput output(
        out, separate ? tessaly::DocumentKind::SeparateFile : tessaly::DocumentKind::SingleFile,
        encryption, options);
    // The JPEG is embedded again on each pass rather than once before the loop, so the time per
    // page includes EmbedJpeg as well as AddPage and AddBookmark.
    for (int i = 0; i < pages; ++i) {
      const auto image = output.EmbedJpeg(jpeg);
      const double w = tessaly::PdfOutput::ImageWidth(*image);
      const double h = tessaly::PdfOutput::ImageHeight(*image);
      const tessaly::PageSize page = tessaly::PageSizeFromImage(s, w, h);
      // false says that the page was sized from the picture and is not a fixed format to fit it
      // into.
      output.AddPage(*image, page, tessaly::PlaceImage(s, false, w, h, page.width, page.height));
      output.AddBookmark("page " + std::to_string(i + 1) + ".jpg");
    }
    output.SetInfo(s);
    // Commit puts the document under its name; an output destroyed without it leaves no file. It
    // stays inside the try so that a failure at the very end also gives exit code 1.
    output.Commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pdf_output_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
