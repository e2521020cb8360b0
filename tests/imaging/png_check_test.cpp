// The PNG image data check a lossless run makes before it lends a file's
// zlib stream as it is: PNGs whose chunks are sound (every CRC right) but
// whose image data is not must be refused by each inflater the check has
// (libdeflate whole, ISA-L and zlib streaming, and the one a run picks,
// with plenty of memory and with only the frame's), and libpng must agree
// with every verdict.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/internal.h"
#include "imaging/lossless.h"
#include "tests/support/test_support.h"

using namespace tessaly::imaging;

namespace {

using Bytes = std::vector<uint8_t>;

void Be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(Bytes& png, const char* type, const Bytes& body) {
  Be32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  Be32(png,
       static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// The rows of an RGB picture, each led by its filter type (0 to 4 in turn).
Bytes Rows(uint32_t width, uint32_t height) {
  Bytes rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(static_cast<uint8_t>(y % 5));
    for (uint32_t x = 0; x < width * 3; ++x) {
      rows.push_back(static_cast<uint8_t>((x * 7 + y * 13) ^ (x * y)));
    }
  }
  return rows;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

// A PNG of RGB rows whose image data is `stream`, cut into IDAT chunks of
// at most `chunkSize` bytes; every chunk's CRC is right.
Bytes Png(uint32_t width, uint32_t height, const Bytes& stream, size_t chunkSize) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, width);
  Be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  for (size_t at = 0; at < stream.size(); at += chunkSize) {
    Chunk(png, "IDAT",
          Bytes(stream.begin() + static_cast<ptrdiff_t>(at),
                stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), at + chunkSize))));
  }
  Chunk(png, "IEND", {});
  return png;
}

struct Reader {
  const Bytes* png;
  size_t at;
};

// Whether libpng decodes every row of the file without complaint (a
// warning counts, as it does for the decoder).
bool LibpngDecodes(const Bytes& png) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Reader reader{&png, 0};
  bool ok = false;
  Bytes row;
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_error_fn(
        p, nullptr, [](png_structp s, png_const_charp) { png_longjmp(s, 1); },
        [](png_structp s, png_const_charp) { png_longjmp(s, 1); });
    png_set_read_fn(p, &reader, [](png_structp s, png_bytep out, size_t n) {
      auto* r = static_cast<Reader*>(png_get_io_ptr(s));
      if (r->at + n > r->png->size()) png_error(s, "data ends");
      std::memcpy(out, r->png->data() + r->at, n);
      r->at += n;
    });
    png_read_info(p, info);
    row.resize(png_get_rowbytes(p, info));
    for (png_uint_32 y = 0; y < png_get_image_height(p, info); ++y) {
      png_read_row(p, row.data(), nullptr);
    }
    png_read_end(p, nullptr);
    ok = true;
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return ok;
}

TEST(PngCheck, ImageDataThatDoesNotInflateToItsRowsIsRefused) {
  constexpr uint32_t kWidth = 600;  // rows of 1801 bytes, across three fills of a 256 KiB buffer
  constexpr uint32_t kHeight = 400;
  const Bytes rows = Rows(kWidth, kHeight);
  Bytes badFilter = rows;
  badFilter[(kWidth * 3 + 1) * 300] = 5;
  Bytes badAdler = Deflate(rows);
  badAdler.back() ^= 0x01;
  Bytes trailing = Deflate(rows);
  trailing.push_back(0);
  const size_t streamSize = Deflate(rows).size();
  Bytes brokenCode = Deflate(rows);
  brokenCode[brokenCode.size() / 2] ^= 0x55;
  // Every row the first one again: each copied from 1801 bytes back, past
  // the 512-byte window the stream's header then states.
  Bytes repeated = rows;
  for (uint32_t y = 1; y < kHeight; ++y) {
    std::memcpy(&repeated[y * (kWidth * 3 + 1) + 1], &rows[1], kWidth * 3);
  }
  Bytes smallWindow = Deflate(repeated);
  smallWindow[0] = 0x18;  // deflate, a window of 2^9 bytes
  smallWindow[1] = static_cast<uint8_t>((smallWindow[1] & 0xE0) |
                                        (31 - (0x1800 | (smallWindow[1] & 0xE0)) % 31) % 31);
  const struct {
    const char* name;
    Bytes stream;
    size_t chunkSize;
    bool whole;
  } kCases[] = {
      {"sound, one chunk", Deflate(rows), SIZE_MAX, true},
      {"sound, 1000-byte chunks", Deflate(rows), 1000, true},
      {"sound, 1-byte chunks", Deflate(rows), 1, true},
      {"a row short", Deflate(Bytes(rows.begin(), rows.end() - (kWidth * 3 + 1))), 4096, false},
      {"a byte over", Deflate([&] {
         Bytes b = rows;
         b.push_back(0);
         return b;
       }()),
       4096, false},
      {"a filter type of 5", Deflate(badFilter), 4096, false},
      {"a wrong Adler-32 sum", badAdler, 4096, false},
      {"a byte after the stream", trailing, 4096, false},
      {"the stream ending with a chunk", Deflate(rows), streamSize / 2 + 1, true},
      {"a 2-byte last chunk", Deflate(rows), streamSize - 2, true},
      {"the Adler-32 sum in a chunk of its own", Deflate(rows), streamSize - 4, true},
      {"a wrong sum in a chunk of its own", badAdler, streamSize - 4, false},
      {"the sum's last byte in a chunk of its own", Deflate(rows), streamSize - 1, true},
      {"damaged codes", brokenCode, 4096, false},
      {"sound, repeated rows", Deflate(repeated), 4096, true},
      {"a distance past the stated window", smallWindow, 4096, false},
      {"no zlib header", Bytes(rows.begin(), rows.begin() + 5000), 4096, false},
  };
  for (const auto& c : kCases) {
    const Bytes png = Png(kWidth, kHeight, c.stream, c.chunkSize);
    EXPECT_EQ(LibpngDecodes(png), c.whole) << c.name;
    for (const PngInflater inflater :
         {PngInflater::Fast, PngInflater::Libdeflate, PngInflater::Isal, PngInflater::Zlib}) {
      for (const uint64_t memory : {uint64_t{1} << 30, uint64_t{kWidth} * kHeight * 3}) {
        Limits limits;
        limits.maxMemoryBytes = memory;
        Resolution stated;
        EXPECT_EQ(PngDataIsWhole(ByteSpan{png.data(), png.size()}, limits, &stated, inflater),
                  c.whole)
            << c.name << ", inflater " << static_cast<int>(inflater) << ", memory " << memory;
      }
    }
  }
}

// The buffer given for the joined stream holds nothing after a refusal,
// whatever it held before and wherever the check stops.
TEST(PngCheck, ARefusedFileLeavesNoStream) {
  constexpr uint32_t kWidth = 300;
  constexpr uint32_t kHeight = 200;
  const Bytes sound = Png(kWidth, kHeight, Deflate(Rows(kWidth, kHeight)), 4096);
  Bytes badCrc = sound;
  badCrc[8 + 8 + 4] ^= 0x01;  // the IHDR's width
  Bytes badData = Png(kWidth, kHeight, Deflate(Rows(kWidth, kHeight - 1)), 4096);
  const struct {
    const char* name;
    Bytes png;
  } kCases[] = {
      {"no signature", Bytes(sound.begin() + 1, sound.end())},
      {"a wrong CRC", badCrc},
      {"a row short", badData},
  };
  for (const auto& c : kCases) {
    ByteBuffer stream(100, 0x5A);
    EXPECT_FALSE(PngDataIsWhole(ByteSpan{c.png.data(), c.png.size()}, Limits{}, nullptr,
                                PngInflater::Fast, &stream))
        << c.name;
    EXPECT_TRUE(stream.empty()) << c.name;
  }
}

// The stream lent as it is is the IDAT payloads joined, however many
// chunks hold it (more than one system call takes at once, too).
TEST(PngCheck, TheDataLentIsTheStreamOfEveryChunk) {
  constexpr uint32_t kWidth = 300;
  constexpr uint32_t kHeight = 200;
  const Bytes stream = Deflate(Rows(kWidth, kHeight));
  tessaly::test::ScratchDir dir;
  const std::string out = (dir / "data.bin").string();
  for (const size_t chunkSize : {SIZE_MAX, size_t{4096}, size_t{7}}) {
    const Bytes png = Png(kWidth, kHeight, stream, chunkSize);
    const std::optional<StoredImage> s = WritePngDataAsIs(png.data(), png.size(), out);
    ASSERT_TRUE(s) << chunkSize;
    EXPECT_TRUE(tessaly::test::ReadFile(out) == std::string(stream.begin(), stream.end()))
        << "chunks of " << chunkSize << " bytes";
  }
  ASSERT_GT(stream.size() / 7, 2048u);  // the smallest chunks outnumber two batches
}

// Held for the writer instead of written, the stream is the IDAT payloads
// joined as well: taken whole from the check's own join (libdeflate, data
// of long matches) or copied (ISA-L, or one chunk); written to the file
// when larger than may be held.
TEST(PngCheck, TheDataHeldIsTheStreamOfEveryChunk) {
  constexpr uint32_t kWidth = 300;
  constexpr uint32_t kHeight = 200;
  Bytes repeated = Rows(kWidth, kHeight);
  for (uint32_t y = 1; y < kHeight; ++y) {
    std::memcpy(&repeated[y * (kWidth * 3 + 1) + 1], &repeated[1], kWidth * 3);
  }
  const Bytes longMatches = Deflate(repeated);
  Bytes noise = Rows(kWidth, kHeight);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 1; x <= kWidth * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      noise[y * (kWidth * 3 + 1) + x] = static_cast<uint8_t>(seed >> 24);
    }
  }
  const Bytes literals = Deflate(noise);
  ASSERT_LT(longMatches.size() * 4, repeated.size());  // inflated whole, with libdeflate
  ASSERT_GT(literals.size() * 4, repeated.size());     // streamed, with ISA-L
  tessaly::test::ScratchDir dir;
  const std::string path = (dir / "in.png").string();
  const std::string out = (dir / "data.bin").string();
  for (const Bytes* stream : {&longMatches, &literals}) {
    for (const size_t chunkSize : {SIZE_MAX, longMatches.size() / 3, size_t{7}}) {
      for (const size_t maxHeld : {size_t{1} << 20, stream->size() - 1}) {
        const Bytes png = Png(kWidth, kHeight, *stream, chunkSize);
        tessaly::test::WriteFile(path, std::string(png.begin(), png.end()));
        std::filesystem::remove(out);
        const FrameSequence file(path);
        ByteBuffer held;
        const std::optional<StoredImage> s =
            WritePngAsIs(file, Limits{}, out, nullptr, &held, maxHeld);
        const std::string what = std::string(stream == &literals ? "literals" : "long matches") +
                                 ", chunks of " + std::to_string(chunkSize) + " bytes, " +
                                 std::to_string(maxHeld) + " held at most";
        ASSERT_TRUE(s) << what;
        const bool isHeld = maxHeld >= stream->size();
        EXPECT_EQ(std::filesystem::exists(out), !isHeld) << what;
        EXPECT_TRUE(
            (isHeld ? std::string(held.begin(), held.end()) : tessaly::test::ReadFile(out)) ==
            std::string(stream->begin(), stream->end()))
            << what;
        if (!isHeld) {
          EXPECT_TRUE(held.empty()) << what;
        }
      }
    }
  }
}

}  // namespace
