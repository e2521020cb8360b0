// The floor under a check of PNG image data, for bench/png_lossless.sh:
// each file's IDAT payloads inflated, in memory, by each inflater the check
// could use, nothing else (no file read, no CRC, no filter types, no PDF).
//   png_inflate_bench REPEAT FILE...
// Prints, per inflater, the median seconds of one pass over all the files:
//   zlib            inflate() a chunk at a time into a 256 KiB buffer
//   libdeflate      the joined payloads into one buffer of every row
//   isal            isal_inflate() a chunk at a time into a 256 KiB buffer
//   isal_whole      isal_inflate_stateless() into one buffer of every row
//   isal_raw_whole  the same without the zlib header and Adler-32 sum
// Buffers are allocated and touched before the clock starts.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "png_bench_args.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the highest byte first whatever the host's byte order: 00 00 01 2c gives 300. Each byte is
// widened before its shift, since a top byte of 0x80 or more would not fit a signed int. Four
// bytes must be readable at p.
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Holds the same IDAT bytes twice: apart for the inflaters that stream, joined for those that take
// the data whole, so that no joining falls inside the timing.
struct Png {
  std::string path;
  std::vector<Bytes> chunks;  // IDAT payloads
  Bytes joined;
  size_t rowBytes = 0;  // every row, with its filter byte
};

bool Load(const char* path, Png& png) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  Bytes file;
  uint8_t buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  png.path = path;
  uint64_t width = 0, height = 0, bits = 0;
  // Starts past the 8-byte signature. Each chunk has 12 bytes around its body (length, type, CRC),
  // so the loop condition also keeps the subtraction below from wrapping.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(&file[at]);
    const uint8_t* type = &file[at + 4];
    if (length > file.size() - at - 12) return false;
    // Offsets count from the type, so the body starts at 4: width at 4, height at 8, bit depth at
    // 12, colour type at 13, interlace method at 16.
    if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
      width = Be32(type + 4);
      height = Be32(type + 8);
      // Samples per pixel by colour type, with 0 at the undefined types 1 and 5. An 8-bit RGB file
      // (type 2) gives 8 * 3 = 24 bits.
      static const uint64_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
      bits = type[12] * (type[13] < 7 ? kChannels[type[13]] : 0);
      // Interlaced data is stored as several reduced pictures, each with its own rows, which the
      // single product below would not count.
      if (type[16] != 0) return false;  // interlaced
    } else if (std::memcmp(type, "IDAT", 4) == 0 && length > 0) {
      png.chunks.emplace_back(type + 4, type + 4 + length);
      png.joined.insert(png.joined.end(), type + 4, type + 4 + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += size_t{length} + 12;
  }
  // Rounds each row up to whole bytes and adds its filter byte: 10 pixels of 1 bit take (10 + 7) /
  // 8 + 1 = 3 bytes.
  png.rowBytes = static_cast<size_t>(height * (1 + (width * bits + 7) / 8));
  // A zlib stream has a 2-byte header and a 4-byte sum; IsalWhole subtracts those 6 bytes, so
  // shorter data must not get that far.
  return png.rowBytes > 0 && png.joined.size() > 6;
}

bool Zlib(const Png& png, Bytes& ring) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  uint64_t total = 0;
  int rc = Z_OK;
  for (const Bytes& c : png.chunks) {
    z.next_in = const_cast<Bytef*>(c.data());
    z.avail_in = static_cast<uInt>(c.size());
    // A full buffer may mean more output is waiting for the same input, so the chunk is done only
    // when room is left over.
    do {
      z.next_out = ring.data();
      z.avail_out = static_cast<uInt>(ring.size());
      rc = inflate(&z, Z_NO_FLUSH);
      total += ring.size() - z.avail_out;
    } while (rc == Z_OK && z.avail_out == 0);
    // Z_BUF_ERROR only says that no progress was possible, as when the last call filled the buffer
    // exactly and used up the input; the next chunk goes on from there.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && total == png.rowBytes;
}

bool Libdeflate(const Png& png, libdeflate_decompressor* d, Bytes& rows) {
  size_t out = 0;
  // With a place given for the output size, short output still counts as success, hence the
  // comparison after the call.
  return libdeflate_zlib_decompress(d, png.joined.data(), png.joined.size(), rows.data(),
                                    png.rowBytes, &out) == LIBDEFLATE_SUCCESS &&
         out == png.rowBytes;
}

bool Isal(const Png& png, inflate_state& st, Bytes& ring) {
  isal_inflate_init(&st);
  // Set after the init, which resets it. It makes ISA-L read the zlib header and check the
  // Adler-32 sum.
  st.crc_flag = ISAL_ZLIB;
  uint64_t total = 0;
  for (const Bytes& c : png.chunks) {
    st.next_in = const_cast<uint8_t*>(c.data());
    st.avail_in = static_cast<uint32_t>(c.size());
    for (;;) {
      st.next_out = ring.data();
      st.avail_out = static_cast<uint32_t>(ring.size());
      if (isal_inflate(&st) != ISAL_DECOMP_OK) return false;
      total += ring.size() - st.avail_out;
      // Tested before the room left, because the stream may end just as the buffer fills.
      if (st.block_state == ISAL_BLOCK_FINISH) return total == png.rowBytes;
      if (st.avail_out != 0) break;
    }
  }
  return false;
}

// `rows` must hold png.rowBytes bytes. The raw run skips the 2 header bytes and leaves out the 4
// of the sum, so it times the inflating without the checksum.
bool IsalWhole(const Png& png, inflate_state& st, Bytes& rows, bool raw) {
  isal_inflate_init(&st);
  st.crc_flag = raw ? ISAL_DEFLATE : ISAL_ZLIB;
  st.next_in = const_cast<uint8_t*>(png.joined.data()) + (raw ? 2 : 0);
  st.avail_in = static_cast<uint32_t>(png.joined.size() - (raw ? 6 : 0));
  st.next_out = rows.data();
  st.avail_out = static_cast<uint32_t>(png.rowBytes);
  return isal_inflate_stateless(&st) == ISAL_DECOMP_OK && st.total_out == png.rowBytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeat = tessaly::png_bench::RepeatFromArgs(argc, argv);
  if (repeat == 0) return 2;
  // RepeatFromArgs has made sure that argc is at least 3, so there is at least one file.
  std::vector<Png> pngs(static_cast<size_t>(argc - 2));
  size_t most = 0;
  for (int i = 2; i < argc; ++i) {
    if (!Load(argv[i], pngs[static_cast<size_t>(i - 2)])) {
      std::fprintf(stderr, "%s: not a PNG this tool reads\n", argv[i]);
      return 1;
    }
    most = std::max(most, pngs[static_cast<size_t>(i - 2)].rowBytes);
  }
  // Writing a nonzero byte everywhere brings the pages in now, so the first inflater timed does
  // not pay for them.
  Bytes ring(size_t{256} << 10, 1);
  Bytes rows(most, 1);
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  auto state = std::make_unique<inflate_state>();
  // One signature lets a single loop time all the inflaters; each lambda passes on just what its
  // function needs, `ring` to stream or `rows` for whole output.
  const struct {
    const char* name;
    bool (*run)(const Png&, libdeflate_decompressor*, inflate_state&, Bytes&, Bytes&);
  } kInflaters[] = {
      {"zlib", [](const Png& p, libdeflate_decompressor*, inflate_state&, Bytes& r,
                  Bytes&) { return Zlib(p, r); }},
      {"libdeflate", [](const Png& p, libdeflate_decompressor* d, inflate_state&, Bytes&,
                        Bytes& w) { return Libdeflate(p, d, w); }},
      {"isal", [](const Png& p, libdeflate_decompressor*, inflate_state& s, Bytes& r,
                  Bytes&) { return Isal(p, s, r); }},
      {"isal_whole", [](const Png& p, libdeflate_decompressor*, inflate_state& s, Bytes&,
                        Bytes& w) { return IsalWhole(p, s, w, false); }},
      {"isal_raw_whole", [](const Png& p, libdeflate_decompressor*, inflate_state& s, Bytes&,
                            Bytes& w) { return IsalWhole(p, s, w, true); }},
  };
  for (const auto& inflater : kInflaters) {
    std::vector<double> seconds;
    for (int r = 0; r < repeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      for (const Png& p : pngs) {
        // Every pass checks its result, so no median is printed for an inflater that failed on a
        // file.
        if (!inflater.run(p, decompressor.get(), *state, ring, rows)) {
          std::fprintf(stderr, "%s: %s does not inflate it to its rows\n", p.path.c_str(),
                       inflater.name);
          return 1;
        }
      }
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = tessaly::png_bench::Median(seconds);
    std::printf("%s %.4f\n", inflater.name, median);
  }
  return 0;
}
