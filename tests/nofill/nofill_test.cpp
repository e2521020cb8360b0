// Picture buffers are sized without being cleared wherever the decoder
// writes every byte next. These tests make a byte it forgets visible: every
// block handed out is first filled with a pattern, and each file must
// decode to the same frames whatever the pattern (and as without one).
// Files cut short are decoded too, as the partial pictures a preview shows
// (a conversion refuses them), where a decoder keeps the rows it has and
// must make the rest black itself.
//
// Run under Valgrind's memcheck (the nofill_memcheck test), the blocks are
// left as they come and memcheck watches the bytes themselves: a decoder
// that reads a byte before writing it fails, even when it overwrites the
// result later, and so does a frame handed out with a byte unwritten.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/buffer.h"
#include "imaging/image.h"
#include "tests/support/test_support.h"

namespace tessaly::imaging {
namespace {

namespace fs = std::filesystem;
using tessaly::test::CorpusDir;
using tessaly::test::ReadFile;
using tessaly::test::RunCommand;
using tessaly::test::ScratchDir;
using tessaly::test::WriteFile;

// Frames decoded per file at most (animations and multi-page TIFFs).
constexpr int kMaxFrames = 4;

// How a file decoded: one entry per frame tried, until the first failure.
struct Outcome {
  struct Entry {
    bool decoded = false;
    ErrorKind error = ErrorKind::Corrupt;
    uint32_t width = 0;
    uint32_t height = 0;
    PixelKind kind = PixelKind::Rgb24;
    std::vector<uint8_t> pixels;
  };
  std::vector<Entry> frames;
  bool decoded() const { return !frames.empty() && frames[0].decoded; }
};

// Decodes the frames of a file in order through one sequence, as a
// conversion does (with `partial`, as partial pictures), with blocks filled
// with `poison` (none: as usual).
Outcome DecodeAll(const fs::path& file, std::optional<uint8_t> poison, bool partial = false) {
  PoisonBlocksForTesting(poison.has_value(), poison.value_or(0));
  // Blocks kept from the last decode are handed out again (refilled).
  Outcome out;
  Limits limits;
  limits.partialPictures = partial;
  try {
    FrameSequence sequence(file.string(), limits);
    int count = 1;
    for (int k = 0; k < std::min(count, kMaxFrames); ++k) {
      Image image(limits);
      image.SetFrame(k);
      Outcome::Entry e;
      e.decoded = image.Load(sequence);
      if (e.decoded) {
        const Frame& f = image.frame();
        e.width = f.width;
        e.height = f.height;
        e.kind = f.kind;
        (void)VALGRIND_CHECK_MEM_IS_DEFINED(f.pixels.data(), f.pixels.size());
        e.pixels.assign(f.pixels.begin(), f.pixels.end());
        count = std::max(1, image.GetNumFrames());
      } else if (image.error()) {
        e.error = image.error()->kind();
      }
      out.frames.push_back(std::move(e));
      if (!out.frames.back().decoded) break;
    }
  } catch (const ImagingError& e) {
    Outcome::Entry failed;
    failed.error = e.kind();
    out.frames.push_back(failed);
  }
  PoisonBlocksForTesting(false);
  return out;
}

// Empty when equal; otherwise where the two differ first.
std::string Difference(const Outcome& a, const Outcome& b) {
  if (a.frames.size() != b.frames.size()) {
    return std::to_string(a.frames.size()) + " vs " + std::to_string(b.frames.size()) +
           " frames tried";
  }
  for (size_t k = 0; k < a.frames.size(); ++k) {
    const Outcome::Entry& x = a.frames[k];
    const Outcome::Entry& y = b.frames[k];
    const std::string at = "frame " + std::to_string(k) + ": ";
    if (x.decoded != y.decoded) return at + "decodes in one, fails in the other";
    if (!x.decoded) {
      if (x.error != y.error) return at + "fails with different kinds of error";
      continue;
    }
    if (x.width != y.width || x.height != y.height || x.kind != y.kind) {
      return at + "sizes or kinds differ";
    }
    if (x.pixels.size() != y.pixels.size()) return at + "pixel counts differ";
    const auto diff = std::mismatch(x.pixels.begin(), x.pixels.end(), y.pixels.begin());
    if (diff.first != x.pixels.end()) {
      const size_t offset = static_cast<size_t>(diff.first - x.pixels.begin());
      const size_t stride = x.pixels.size() / std::max<uint32_t>(x.height, 1);
      return at + "byte " + std::to_string(offset) + " (row " + std::to_string(offset / stride) +
             ") is " + std::to_string(*diff.first) + " vs " + std::to_string(*diff.second);
    }
  }
  return {};
}

// Every pattern gives what an ordinary decode gives. Returns whether the
// file decoded (its first frame).
bool ExpectSameWhateverThePattern(const fs::path& file, const std::string& name,
                                  bool partial = false) {
  const Outcome plain = DecodeAll(file, std::nullopt, partial);
  if (RUNNING_ON_VALGRIND) return plain.decoded();  // a pattern would hide the bytes from memcheck
  for (const uint8_t pattern : {uint8_t{0xA5}, uint8_t{0x5A}}) {
    const std::string diff = Difference(plain, DecodeAll(file, pattern, partial));
    EXPECT_TRUE(diff.empty()) << name << " with blocks filled with " << int{pattern} << ": "
                              << diff;
  }
  return plain.decoded();
}

std::vector<fs::path> CorpusFiles() {
  const fs::path root = CorpusDir() / "pillow";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string data = ReadFile(entry.path());
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    if (DetectFormat(d, data.size()) != Format::Unknown) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first `percent` of a file's bytes, as a new file.
fs::path CutShort(const ScratchDir& dir, const fs::path& file, int percent) {
  const std::string bytes = ReadFile(file);
  const fs::path out = dir / (std::to_string(percent) + "_" + file.filename().string());
  WriteFile(out, bytes.substr(0, bytes.size() * static_cast<size_t>(percent) / 100));
  return out;
}

// Files cut short that the decoders read in part as partial pictures (the
// rows present, the rest black): the paths where a decoder must clear what
// it did not write. The test below checks they still decode so, so that it
// covers those paths, and that a conversion's decode refuses them.
struct PartialCase {
  const char* file;
  int percent;
  const char* what;
};
constexpr PartialCase kPartial[] = {
    {"pillow/hopper.bmp", 30, "BMP, 24-bit rows"},
    {"pillow/hopper.bmp", 70, "BMP, 24-bit rows"},
    {"pillow/bmp/q/rgba32.bmp", 70, "BMP, bit fields with alpha"},
    {"pillow/bmp/g/rgb16-565.bmp", 30, "BMP, 16-bit bit fields"},
    {"pillow/bmp/g/pal8topdown.bmp", 70, "BMP, 8-bit indices, top-down"},
    {"pillow/bmp/g/pal1.bmp", 30, "BMP, 1-bit indices"},
    {"pillow/hopper.ppm", 30, "PPM, raw"},
    {"pillow/hopper_8bit.pgm", 70, "PGM, raw"},
    {"pillow/hopper_16bit.pgm", 70, "PGM, 16-bit"},
    {"pillow/hopper_1bit.pbm", 70, "PBM, raw"},
    {"pillow/hopper_8bit_plain.pgm", 30, "PGM, plain"},
    {"pillow/odd_stride.pcx", 30, "PCX, 8-bit indices"},
    {"pillow/pil184.pcx", 70, "PCX, 1-bit"},
    {"made/hopper_24bit.pcx", 70, "PCX, three planes of 8 bits"},
};

std::string CutName(const std::string& name, int percent) {
  return name + " cut at " + std::to_string(percent) + "%";
}

TEST(NoFill, EveryCorpusFileWholeAndCutShortDecodesTheSameWhateverTheBlocksHeld) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  std::vector<std::pair<std::string, fs::path>> files;
  for (const fs::path& file : CorpusFiles()) {
    files.emplace_back(fs::relative(file, CorpusDir()).string(), file);
  }
  ASSERT_GT(files.size(), 300u);
  ScratchDir dir;
  // The corpus has no colour PCX: one made by Netpbm.
  const auto pcx =
      RunCommand({"/usr/bin/ppmtopcx", "-24bit", (CorpusDir() / "pillow" / "hopper.ppm").string()});
  ASSERT_EQ(pcx.exitCode, 0) << pcx.err;
  WriteFile(dir / "hopper_24bit.pcx", pcx.out);
  files.emplace_back("made/hopper_24bit.pcx", dir / "hopper_24bit.pcx");

  std::set<std::string> decodedInPart;
  for (const auto& [name, file] : files) {
    ExpectSameWhateverThePattern(file, name);
    for (const int percent : {30, 70}) {
      const std::string cut = CutName(name, percent);
      if (ExpectSameWhateverThePattern(CutShort(dir, file, percent), cut, true)) {
        decodedInPart.insert(cut);
      }
    }
  }
  for (const PartialCase& c : kPartial) {
    EXPECT_TRUE(decodedInPart.count(CutName(c.file, c.percent)))
        << CutName(c.file, c.percent) << " (" << c.what << ") no longer decodes in part";
    const auto whole =
        std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == c.file; });
    ASSERT_NE(whole, files.end()) << c.file;
    const Outcome strict = DecodeAll(CutShort(dir, whole->second, c.percent), std::nullopt);
    EXPECT_FALSE(strict.decoded()) << CutName(c.file, c.percent) << " converts";
    ASSERT_FALSE(strict.frames.empty());
    EXPECT_EQ(strict.frames[0].error, ErrorKind::Corrupt) << CutName(c.file, c.percent);
  }
}

}  // namespace
}  // namespace tessaly::imaging
