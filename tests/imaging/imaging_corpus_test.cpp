// Every file of the public corpus decodes or fails cleanly, and every file
// the reference decoder reads, we read with the same first-frame size and
// frame count -- except where the table below says otherwise, and why.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::imaging;

namespace {

struct Outcome {
  bool decodes = false;
  int frames = 0;  // as the reference counts: a single-frame format is 1
  uint32_t width = 0;
  uint32_t height = 0;
};

std::string Describe(const Outcome& o) {
  if (!o.decodes) return "fails";
  return std::to_string(o.width) + "x" + std::to_string(o.height) + ", " +
         std::to_string(o.frames) + " frame(s)";
}

bool operator==(const Outcome& a, const Outcome& b) {
  if (a.decodes != b.decodes) return false;
  return !a.decodes || (a.frames == b.frames && a.width == b.width && a.height == b.height);
}

// Where we knowingly differ from the reference: our outcome and the reason.
struct Exception {
  const char* file;
  Outcome ours;
  const char* reason;
};

const Exception kExceptions[] = {
    // The Orientation tag turns these pictures a quarter: we report the
    // upright size, the reference the stored one.
    {"g4_orientation_5.tif", {true, 1, 590, 88}, "Orientation 5 applied: upright size"},
    {"g4_orientation_6.tif", {true, 1, 590, 88}, "Orientation 6 applied: upright size"},
    {"g4_orientation_7.tif", {true, 1, 590, 88}, "Orientation 7 applied: upright size"},
    {"g4_orientation_8.tif", {true, 1, 590, 88}, "Orientation 8 applied: upright size"},
    // Files the reference refuses that libtiff reads whole.
    {"crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif",
     {true, 1, 218, 84},
     "a G4 page with unsorted tags: libtiff reads it and the text is intact"},
    {"crash-74d2a78403a5a59db1fb0a2b8735ac068a75f6e3.tif",
     {true, 1, 590, 88},
     "a G4 page (Orientation 8) with unsorted tags: libtiff reads it, text upright"},
    {"separate_planar_extra_samples.tiff",
     {true, 1, 50, 50},
     "signed 8-bit grey in separate planes plus an unspecified extra sample: the grey "
     "plane is read and the extra sample ignored"},
    {"tiff_tiled_cmyk_jpeg.tif",
     {true, 1, 100, 100},
     "tiled JPEG-compressed CMYK: libtiff's RGBA reader decodes it (same picture as "
     "tiff_strip_cmyk_jpeg.tif)"},
    // BMPs the reference refuses that our own BMP decoder reads by design
    // (reasons as its owner states them in tests/imaging_own).
    {"bmp/q/pal2.bmp", {true, 1, 127, 64}, "2-bit BMP is valid, if rare"},
    {"bmp/q/pal8oversizepal.bmp",
     {true, 1, 127, 64},
     "palette entries beyond 256 are never indexed"},
    {"bmp/b/pal8badindex.bmp", {true, 1, 127, 64}, "indices beyond the palette are black"},
    {"bmp/b/badfilesize.bmp", {true, 1, 127, 64}, "the file size field is not used"},
    // A file cut short that the reference decodes with invented rows (black
    // where the data ends): refused as damaged, saying where. (The corpus'
    // truncated_jpeg.jpg lacks only bytes after its last coded bits: it
    // decodes whole, as the reference does.)
    {"bmp/b/shortfile.bmp", {false, 0, 0, 0}, "pal1.bmp cut short: data ends at row 14 of 64"},
    // A malformed codestream we refuse where the reference returns a strip.
    {"crash-d2c93af851d3ab9a19e34503626368b2ecde9c03.j2k",
     {false, 0, 0, 0},
     "a 64x64 picture whose only component is sampled every 65 rows: no sensible reading; "
     "the reference returns the 64x1 component"},
};

std::map<std::string, Outcome> ReadReference(const fs::path& tsv) {
  std::map<std::string, Outcome> ref;
  std::ifstream in(tsv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, decodes;
    Outcome o;
    std::getline(fields, file, '\t');
    std::getline(fields, decodes, '\t');
    fields >> o.frames >> o.width >> o.height;
    o.decodes = decodes == "yes";
    ref[file] = o;
  }
  return ref;
}

Outcome DecodeOurs(const fs::path& p) {
  Outcome o;
  Image img;
  if (!img.Load(p.string())) return o;
  o.decodes = true;
  o.frames = img.GetNumFrames() == 0 ? 1 : img.GetNumFrames();
  o.width = img.GetWidth();
  o.height = img.GetHeight();
  // Later frames must decode or fail cleanly too.
  for (int k = 1; k < img.GetNumFrames(); ++k) {
    Image again;
    again.SetFrame(k);
    again.Load(p.string());
  }
  return o;
}

TEST(ImagingCorpus, MatchesReferenceOrListedException) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  const fs::path root = tessaly::test::CorpusDir() / "pillow";
  const auto reference = ReadReference(root / "REFERENCE.tsv");
  ASSERT_GT(reference.size(), 300u);
  std::map<std::string, const Exception*> exceptions;
  for (const auto& e : kExceptions) exceptions[e.file] = &e;

  std::set<std::string> seen;
  int mismatches = 0;
  for (const auto& [file, expected] : reference) {
    seen.insert(file);
    const Outcome ours = DecodeOurs(root / file);
    auto ex = exceptions.find(file);
    const Outcome& want = ex != exceptions.end() ? ex->second->ours : expected;
    if (!(ours == want)) {
      ++mismatches;
      ADD_FAILURE() << file << ": ours " << Describe(ours) << ", expected " << Describe(want)
                    << (ex != exceptions.end() ? " (listed exception)" : " (reference)");
    }
  }
  for (const auto& [file, e] : exceptions) {
    EXPECT_TRUE(reference.count(file)) << "exception for a file not in the reference: " << file;
  }
  // Files the reference does not list (the BMP Suite's renderings) only
  // need to decode.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), root).string();
    if (seen.count(rel) || rel == "LICENSE" || rel == "REFERENCE.tsv") continue;
    EXPECT_TRUE(DecodeOurs(entry.path()).decodes) << rel;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
