// The preview's 1/8-scale JPEG decode, which reads a baseline file's DC
// coefficients itself, checked against libjpeg: its own 1/8 decode where
// that is also a DC-only picture (grey, and colour not subsampled both
// ways), and the DC coefficients libjpeg reads where libjpeg decodes
// subsampled colour at a larger IDCT size (4:2:0). Files this decoder
// leaves to libjpeg come out exactly as libjpeg decodes them.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/internal.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace tessaly::imaging;

namespace {

struct Picture {
  uint32_t width = 0, height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};

struct JumpError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr, int) {}

// Reads `bytes` with libjpeg up to its first scan and hands the reader to
// `read`; false, and a test failure, when libjpeg fails. `read` keeps what
// it makes outside itself: a failure jumps back over its frame.
template <typename Read>
bool WithLibjpeg(const std::string& bytes, Read read) {
  jpeg_decompress_struct cinfo{};
  JumpError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JumpBack;
  err.pub.emit_message = Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    ADD_FAILURE() << "libjpeg failed";
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  read(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// libjpeg's own 1/8 decode with the preview's settings (fast IDCT, plain
// upsampling), as the preview did it before.
Picture LibjpegEighth(const std::string& bytes) {
  Picture p;
  const bool read = WithLibjpeg(bytes, [&p](jpeg_decompress_struct& cinfo) {
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    // A progressive file cut short is shown with the coefficient bits that
    // came; libjpeg would estimate the missing ones from the neighbouring
    // blocks (its DC included), which the DC reader does not do.
    cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&cinfo);
    p.width = cinfo.output_width;
    p.height = cinfo.output_height;
    p.channels = cinfo.output_components;
    const size_t stride = size_t{p.width} * static_cast<size_t>(p.channels);
    p.pixels.resize(stride * p.height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = p.pixels.data() + size_t{cinfo.output_scanline} * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_abort_decompress(&cinfo);
  });
  return read ? p : Picture{};
}

// The 1/8 picture built from the DC coefficients libjpeg reads: each block
// gives DC x quantiser / 8 + 128; colour blocks cover the pixels of their
// sampling; YCbCr turned into RGB with the JFIF formulas.
Picture FromDcCoefficients(const std::string& bytes) {
  Picture p;
  std::vector<std::vector<double>> planes;
  const bool read = WithLibjpeg(bytes, [&p, &planes](jpeg_decompress_struct& cinfo) {
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&cinfo);
    const int n = cinfo.num_components;
    p.width = (cinfo.image_width + 7) / 8;
    p.height = (cinfo.image_height + 7) / 8;
    p.channels = n == 1 ? 1 : 3;
    planes.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      const jpeg_component_info& ci = cinfo.comp_info[c];
      const int q = ci.quant_table->quantval[0];
      auto& plane = planes[static_cast<size_t>(c)];
      plane.resize(size_t{p.width} * p.height);
      for (uint32_t y = 0; y < p.height; ++y) {
        const auto by = static_cast<JDIMENSION>(y * static_cast<uint32_t>(ci.v_samp_factor) /
                                                static_cast<uint32_t>(cinfo.max_v_samp_factor));
        JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           coefficients[c], by, 1, FALSE);
        for (uint32_t x = 0; x < p.width; ++x) {
          const auto bx = x * static_cast<uint32_t>(ci.h_samp_factor) /
                          static_cast<uint32_t>(cinfo.max_h_samp_factor);
          plane[size_t{y} * p.width + x] = std::floor(row[0][bx][0] * q / 8.0 + 0.5) + 128;
        }
      }
    }
    jpeg_finish_decompress(&cinfo);
  });
  if (!read) return {};
  auto clamp = [](double v) {
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0), 255)));
  };
  p.pixels.resize(size_t{p.width} * p.height * static_cast<size_t>(p.channels));
  for (size_t i = 0; i < size_t{p.width} * p.height; ++i) {
    if (planes.size() == 1) {
      p.pixels[i] = clamp(planes[0][i]);
      continue;
    }
    const double y = planes[0][i], cb = planes[1][i] - 128, cr = planes[2][i] - 128;
    p.pixels[i * 3] = clamp(y + 1.402 * cr);
    p.pixels[i * 3 + 1] = clamp(y - 0.344136 * cb - 0.714136 * cr);
    p.pixels[i * 3 + 2] = clamp(y + 1.772 * cb);
  }
  return p;
}

// The largest difference between two pictures of one size; -1 when the
// sizes differ.
int MaxDifference(const Picture& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels() ||
      a.pixels.size() != b.pixels.size()) {
    return -1;
  }
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  }
  return worst;
}

// The preview decode of a box small enough for the 1/8 scale (a preview
// shows the partial picture of a file cut short, as DecodePreview asks).
Frame Eighth(const std::string& bytes) {
  const ByteSpan in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  Limits preview;
  preview.partialPictures = true;
  return DecodeJpegScaled(in, 1, 1, preview).frame;
}

class PreviewJpeg : public ::testing::Test {
 protected:
  void Shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && " + command).c_str()), 0) << command;
  }
  std::string Read(const std::string& name) { return tessaly::test::ReadFile(dir_ / name); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  tessaly::test::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(PreviewJpeg, BaselineAndProgressiveFilesGiveTheirDcPicture) {
  Shell("convert -size 333x217 -seed 7 plasma:fractal src.ppm");
  Shell("convert -size 17x9 -seed 8 plasma:fractal small.ppm");
  Shell("convert -size 1x1 xc:'#3a7fd0' dot.ppm");
  Shell("convert -size 9x300 -seed 9 plasma:fractal tall.ppm");
  Shell("convert -size 321x209 -seed 10 plasma:fractal odd.ppm");
  struct Case {
    const char* name;
    const char* cjpeg;  // options
    const char* source;
    bool subsampledBothWays;  // 4:2:0: libjpeg's own 1/8 colour differs
  };
  const Case cases[] = {
      {"grey", "-quality 90 -grayscale", "src.ppm", false},
      {"s444", "-quality 90 -sample 1x1", "src.ppm", false},
      {"s422", "-quality 90 -sample 2x1", "src.ppm", false},
      {"s440", "-quality 90 -sample 1x2", "src.ppm", false},
      {"s420", "-quality 90 -sample 2x2", "src.ppm", true},
      // Every extra-bit length, codes longer than the lookahead.
      {"q100", "-quality 100 -sample 1x1", "src.ppm", false},
      {"q100-420", "-quality 100 -sample 2x2", "src.ppm", true},
      // Mostly end-of-block codes.
      {"q3", "-quality 3 -sample 2x2", "src.ppm", true},
      // The file's own Huffman tables.
      {"optimized", "-quality 85 -optimize -sample 2x2", "src.ppm", true},
      {"optimized-grey", "-quality 85 -optimize -grayscale", "src.ppm", false},
      // Restart markers: every MCU row, every 3 MCUs, every MCU.
      {"restart-row", "-quality 90 -restart 1", "src.ppm", true},
      {"restart-3", "-quality 90 -restart 3b -sample 1x1", "src.ppm", false},
      {"restart-1-grey", "-quality 90 -restart 1b -grayscale", "src.ppm", false},
      {"restart-9-pairs", "-quality 90 -restart 9b", "src.ppm", true},
      // Sizes that are no multiple of a block or of an MCU.
      {"small", "-quality 90 -sample 2x2", "small.ppm", true},
      {"dot", "-quality 90", "dot.ppm", true},
      {"dot-444", "-quality 90 -sample 1x1", "dot.ppm", false},
      {"tall", "-quality 90 -restart 2b", "tall.ppm", true},
      // Progressive: only the DC scans are read, the first with its point
      // transform and the refinements after it.
      {"progressive", "-quality 90 -progressive", "src.ppm", true},
      {"progressive-444", "-quality 90 -progressive -sample 1x1", "src.ppm", false},
      {"progressive-grey", "-quality 90 -progressive -grayscale", "src.ppm", false},
      {"progressive-restart", "-quality 90 -progressive -restart 2b -sample 1x1", "src.ppm", false},
      {"progressive-small", "-quality 90 -progressive -sample 2x1", "small.ppm", false},
      // A DC scan per component, two refinements of luma, one of colour.
      {"progressive-own-scans", "-quality 90 -sample 1x1 -scans scans.txt", "src.ppm", false},
      {"progressive-own-scans-420", "-quality 90 -sample 2x2 -scans scans.txt", "src.ppm", true},
      // An odd number of luma blocks each way: a component's own scan
      // covers fewer blocks than its share of whole MCUs.
      {"progressive-own-scans-odd", "-quality 90 -sample 2x2 -scans scans.txt", "odd.ppm", true},
  };
  tessaly::test::WriteFile(dir_ / "scans.txt",
                           "0: 0-0, 0, 2;\n1: 0-0, 0, 1;\n2: 0-0, 0, 0;\n"
                           "0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n"
                           "0: 0-0, 2, 1;\n0: 0-0, 1, 0;\n1: 0-0, 1, 0;\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".jpg";
    Shell(std::string("cjpeg ") + c.cjpeg + " " + c.source + " > " + file);
    const std::string bytes = Read(file);
    const Frame ours = Eighth(bytes);
    EXPECT_LE(MaxDifference(FromDcCoefficients(bytes), ours), 1);
    if (!c.subsampledBothWays) {
      EXPECT_EQ(MaxDifference(LibjpegEighth(bytes), ours), 0);
    }
  }
}

TEST_F(PreviewJpeg, CorpusFilesGiveLibjpegsOrTheDcPicture) {
  TESSALY_SKIP_WITHOUT_CORPUS();
  // Progressive, arithmetic coded, CMYK and turned files go to libjpeg as
  // before (compared after turning); every file is one of the two.
  int dcPictures = 0;
  for (const auto& entry : fs::directory_iterator(tessaly::test::CorpusDir() / "pillow")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".jpeg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = tessaly::test::ReadFile(entry.path());
    Frame ours;
    try {
      ours = Eighth(bytes);
    } catch (const ImagingError&) {
      continue;  // not decodable at all; the decoders' own tests cover these
    }
    int orientation = 1;
    bool cmyk = false;
    const ByteSpan in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    InspectJpegHeader(in, {}, [&](const jpeg_decompress_struct& cinfo) {
      orientation = JpegOrientation(cinfo);
      cmyk = cinfo.num_components == 4;
    });
    if (cmyk) continue;  // converted after decoding: the decoders' own tests
    auto turned = [&](const Picture& p) {
      Frame f;
      f.width = p.width;
      f.height = p.height;
      f.kind = p.channels == 1 ? PixelKind::Gray8 : PixelKind::Rgb24;
      f.pixels.assign(p.pixels.begin(), p.pixels.end());
      const Frame t = ApplyOrientation(std::move(f), orientation);
      Picture out{t.width, t.height, t.channels(), {}};
      out.pixels.assign(t.pixels.begin(), t.pixels.end());
      return out;
    };
    const bool libjpegs = MaxDifference(turned(LibjpegEighth(bytes)), ours) == 0;
    const bool dcPicture = MaxDifference(turned(FromDcCoefficients(bytes)), ours) <= 1;
    EXPECT_TRUE(libjpegs || dcPicture);
    dcPictures += dcPicture ? 1 : 0;
  }
  EXPECT_GE(dcPictures, 10);
}

// Damaged 4:2:0 files, where the DC picture and libjpeg's differ: anything
// the reader finds wrong leaves the whole decode to libjpeg, which repairs
// as it always has.
TEST_F(PreviewJpeg, DamagedDataIsLeftToLibjpeg) {
  Shell("convert -size 320x240 -seed 11 plasma:fractal src.ppm");
  Shell("cjpeg -quality 90 -sample 2x2 src.ppm > plain.jpg");
  Shell("cjpeg -quality 90 -sample 2x2 -restart 1 src.ppm > restart.jpg");
  const std::string plain = Read("plain.jpg");
  const std::string restart = Read("restart.jpg");
  // Sanity: whole files take the DC path, which differs from libjpeg's.
  ASSERT_GT(MaxDifference(LibjpegEighth(plain), Eighth(plain)), 1);

  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The data ends (no end-of-image mark) at 90 %.
  cases.push_back({"cut", plain.substr(0, plain.size() * 9 / 10)});
  // 48 one bits: no Huffman code is all ones.
  {
    std::string b = plain;
    const size_t at = b.size() / 2;
    b.replace(at, 6, std::string("\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 12));
    cases.push_back({"bad code", b});
  }
  // A restart marker out of turn, and one missing.
  {
    std::string b = restart;
    const size_t first = b.find("\xFF\xD0", b.find("\xFF\xDA"));
    ASSERT_NE(first, std::string::npos);
    b[first + 1] = '\xD3';
    cases.push_back({"marker out of turn", b});
    b = restart;
    b.erase(first, 2);
    cases.push_back({"marker missing", b});
  }
  // A progressive file cut halfway through the data of its second scan
  // (luma AC, before any chroma AC), its fifth (luma AC, after both
  // chroma ACs) and its seventh (the DC refinement): both readers take
  // the DC bits that came.
  {
    Shell("cjpeg -quality 90 -sample 1x1 -progressive src.ppm > progressive.jpg");
    const std::string p = Read("progressive.jpg");
    size_t sos = std::string::npos;
    for (int scan = 1; scan <= 7; ++scan) {
      sos = p.find("\xFF\xDA", sos + 1);
      ASSERT_NE(sos, std::string::npos);
      if (scan != 2 && scan != 5 && scan != 7) continue;
      const size_t data =
          sos + 2 +
          (size_t{static_cast<uint8_t>(p[sos + 2])} << 8 | static_cast<uint8_t>(p[sos + 3]));
      size_t next = data;
      while (next + 1 < p.size() &&
             !(p[next] == '\xFF' && p[next + 1] != '\0' && (p[next + 1] & 0xF8) != 0xD0)) {
        ++next;
      }
      ASSERT_GT(next, data + 2);
      cases.push_back(
          {"progressive cut in scan " + std::to_string(scan), p.substr(0, (data + next) / 2)});
    }
  }
  // Another marker in the middle of the data ends the scan early.
  {
    std::string b = plain;
    b.insert(b.size() / 3, std::string("\xFF\xC4", 2));
    cases.push_back({"foreign marker", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame ours;
    try {
      ours = Eighth(c.bytes);
    } catch (const ImagingError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(MaxDifference(LibjpegEighth(c.bytes), ours), 0);
  }
}

TEST_F(PreviewJpeg, LargerBoxesAndCancellingTakeTheUsualPath) {
  Shell(
      "convert -size 320x240 -seed 12 plasma:fractal src.ppm && cjpeg -sample 2x2 src.ppm > a.jpg");
  const std::string bytes = Read("a.jpg");
  const ByteSpan in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  // A 100 x 100 box needs the 1/2 scale: a full decode by libjpeg.
  EXPECT_EQ(DecodeJpegScaled(in, 100, 100, {}).frame.width, 160u);
  std::atomic<bool> cancel{true};
  Limits limits;
  limits.cancel = &cancel;
  try {
    DecodeJpegScaled(in, 1, 1, limits);
    FAIL() << "not cancelled";
  } catch (const ImagingError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Cancelled);
  }
}

}  // namespace
