// JPEG decoding over libjpeg-turbo: baseline, progressive and arithmetic
// coded; grey, YCbCr/RGB, and CMYK/YCCK converted to RGB; the EXIF
// orientation applied. libjpeg's errors longjmp back into the small C-style
// steps below, the codec is destroyed, and only then is ImagingError thrown.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// A progressive file needs a handful of scans; thousands are a flood meant
// to keep the decoder busy.
constexpr int kMaxScans = 500;

struct ReaderError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
  bool scanFlood;
  bool cutShort;         // the data ends before the scan being read has all its rows
  const Limits* limits;  // for the caller's cancel flag
  bool cancelled;
};

void OnReaderError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ReaderError*>(cinfo->err);
  if (err->cancelled) {
    std::snprintf(err->message, sizeof err->message, "cancelled");
  } else if (err->scanFlood) {
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
  } else {
    (*cinfo->err->format_message)(cinfo, err->message);
  }
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data that libjpeg steps over) are not shown anywhere,
// but one: data that ends (the file, or its end-of-image mark where coded
// data should be) before the scan being read has all its rows. libjpeg
// would fill every missing row with grey; the decode fails instead, at the
// first row that scan lacks, so that no picture is made of rows the file
// never held (a later scan of a progressive file only refines the
// picture, but the rows it lacks are still not what the file meant).
// Huffman-coded data is known to end when the decoder needs bits past the
// mark; the reader's warning that the file ended comes a few bytes early
// (it reads ahead), so for those it is taken only where rows beyond the
// last one being read are missing. A file that lacks only its end-of-image
// mark decodes. For a partial picture (Limits::partialPictures) a file cut
// in a later scan or past half of the rows is decoded with the rest
// filled, as libjpeg does; one cut earlier fails there, for a file that
// holds next to nothing would cost the full decode of its filled rows.
void OnReaderMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || !cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const int code = cinfo->err->msg_code;
  constexpr int kEndOfImage = 0xD9;
  const bool bitsPastTheEnd = code == JWRN_HIT_MARKER && d->unread_marker == kEndOfImage;
  if (code != JWRN_JPEG_EOF && !bitsPastTheEnd) return;
  auto* err = reinterpret_cast<ReaderError*>(cinfo->err);
  const bool partial = err->limits != nullptr && err->limits->partialPictures;
  if (partial && (d->input_scan_number > 1 || d->total_iMCU_rows == 0 ||
                  2 * d->input_iMCU_row >= d->total_iMCU_rows)) {
    return;
  }
  if (!partial && !bitsPastTheEnd && d->input_iMCU_row + 1 >= d->total_iMCU_rows) return;
  const JDIMENSION iMcuRows = std::max<JDIMENSION>(d->total_iMCU_rows, 1);
  const JDIMENSION rowsPerIMCU = (d->image_height + iMcuRows - 1) / iMcuRows;
  const uint64_t complete =
      std::min<uint64_t>(uint64_t{d->input_iMCU_row} * rowsPerIMCU, d->image_height);
  if (complete >= d->image_height) return;
  std::snprintf(err->message, sizeof err->message, "%s",
                DataEndsText(complete, d->image_height).c_str());
  err->cutShort = true;
  std::longjmp(err->jump, 1);
}

// Called for every scan row read, and while a progressive file's scans are
// taken in: where a cancel is noticed.
void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* err = reinterpret_cast<ReaderError*>(cinfo->err);
  if (err->limits != nullptr && CancelRequested(*err->limits)) {
    err->cancelled = true;
    (*cinfo->err->error_exit)(cinfo);
  }
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    reinterpret_cast<ReaderError*>(cinfo->err)->scanFlood = true;
    (*cinfo->err->error_exit)(cinfo);
  }
}

struct Reader {
  jpeg_decompress_struct cinfo;
  ReaderError err;
  jpeg_progress_mgr progress;
  bool created;
  bool cmyk;
  bool inverted;  // Adobe files store CMYK with 0 meaning full ink
};

// One owner for the codec: destroyed on every path.
struct ReaderOwner {
  std::unique_ptr<Reader> r = std::make_unique<Reader>();
  ~ReaderOwner() {
    if (r->created) jpeg_destroy_decompress(&r->cinfo);
  }
};

struct HeaderRequest {
  ByteSpan in;
  uint64_t maxMemory;
  bool fast;  // preview quality: fast IDCT, plain upsampling
};

// Reads the header and fixes the output colour space. C-style: no object
// with a destructor lives here, so longjmp only skips libjpeg's frames.
bool ReadHeader(Reader* r, const HeaderRequest* req) {
  jpeg_decompress_struct* cinfo = &r->cinfo;
  if (setjmp(r->err.jump)) return false;
  jpeg_create_decompress(cinfo);
  r->created = true;
  const uint64_t cap = std::min<uint64_t>(req->maxMemory, 0x7fffffffffffffffull);
  cinfo->mem->max_memory_to_use = static_cast<long>(cap);
  r->progress.progress_monitor = OnProgress;
  cinfo->progress = &r->progress;
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
  jpeg_mem_src(cinfo, req->in.data, static_cast<unsigned long>(req->in.size));
  jpeg_read_header(cinfo, TRUE);
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      r->cmyk = true;
      r->inverted = cinfo->saw_Adobe_marker != 0;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }
  cinfo->dct_method = req->fast ? JDCT_IFAST : JDCT_ISLOW;
  cinfo->do_fancy_upsampling = req->fast ? FALSE : TRUE;
  return true;
}

bool CalcOutput(Reader* r, unsigned denom) {
  if (setjmp(r->err.jump)) return false;
  r->cinfo.scale_num = 1;
  r->cinfo.scale_denom = denom;
  jpeg_calc_output_dimensions(&r->cinfo);
  return true;
}

struct PixelTarget {
  // The output, grown as rows arrive (GrowTo) to `total` bytes, so that
  // data ending early leaves most of it untouched.
  ByteBuffer* out;
  size_t total;
  size_t stride;
  uint8_t* cmykRow;  // one row of four samples when converting CMYK
};

void CmykRowToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t width, bool inverted) {
  for (size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Inverted samples are the fraction of paper left: multiply with K's.
    rgb[0] = static_cast<uint8_t>((c * k + 127) / 255);
    rgb[1] = static_cast<uint8_t>((m * k + 127) / 255);
    rgb[2] = static_cast<uint8_t>((y * k + 127) / 255);
  }
}

bool ReadPixels(Reader* r, const PixelTarget* t) {
  jpeg_decompress_struct* cinfo = &r->cinfo;
  if (setjmp(r->err.jump)) return false;
  jpeg_start_decompress(cinfo);
  const size_t width = cinfo->output_width;
  JSAMPROW rows[16];
  while (cinfo->output_scanline < cinfo->output_height) {
    if (r->cmyk) {
      rows[0] = t->cmykRow;
      const JDIMENSION y = cinfo->output_scanline;
      if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
      GrowTo(*t->out, (size_t{y} + 1) * t->stride, t->total);
      CmykRowToRgb(t->cmykRow, t->out->data() + y * t->stride, width, r->inverted);
      continue;
    }
    JDIMENSION n = 0;
    while (n < 16 && cinfo->output_scanline + n < cinfo->output_height) ++n;
    GrowTo(*t->out, (size_t{cinfo->output_scanline} + n) * t->stride, t->total);
    for (JDIMENSION i = 0; i < n; ++i) {
      rows[i] = t->out->data() + (cinfo->output_scanline + i) * t->stride;
    }
    if (jpeg_read_scanlines(cinfo, rows, n) == 0) return false;
  }
  // The rest of the stream (trailing data, a missing EOI) is not needed.
  return true;
}

bool StartReading(Reader* r) {
  if (setjmp(r->err.jump)) return false;
  jpeg_start_decompress(&r->cinfo);
  return true;
}

// Up to `n` rows; *got tells how many came.
bool ReadRows(Reader* r, JSAMPROW* rows, JDIMENSION n, JDIMENSION* got) {
  if (setjmp(r->err.jump)) return false;
  *got = jpeg_read_scanlines(&r->cinfo, rows, n);
  return *got > 0;
}

[[noreturn]] void ThrowFrom(const Reader& r) {
  const int code = r.err.pub.msg_code;
  ErrorKind kind = ErrorKind::Corrupt;
  if (r.err.cancelled) {
    kind = ErrorKind::Cancelled;
  } else if (r.err.cutShort) {
    kind = ErrorKind::Corrupt;
  } else if (r.err.scanFlood || code == JERR_OUT_OF_MEMORY || code == JERR_IMAGE_TOO_BIG ||
             code == JERR_WIDTH_OVERFLOW || code == JERR_BAD_ALLOC_CHUNK ||
             code == JERR_NO_BACKING_STORE) {
    kind = ErrorKind::LimitExceeded;
  } else if (code == JERR_BAD_PRECISION || code == JERR_CONVERSION_NOTIMPL ||
             code == JERR_NOT_COMPILED) {
    kind = ErrorKind::Unsupported;
  }
  const char* msg = r.err.message[0] != '\0' ? r.err.message : "invalid JPEG data";
  throw ImagingError(kind, Format::Jpeg, msg);
}

int OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    return ExifOrientation(m->data + 6, m->data_length - 6);
  }
  return 1;
}

// The resolution the file states for the stored picture: the JFIF
// density when it has a unit (dots per inch or per centimetre), otherwise
// the EXIF block's. A JFIF density without a unit is only an aspect ratio.
Resolution ResolutionOf(const jpeg_decompress_struct& cinfo) {
  if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
    const double perInch = cinfo.density_unit == 1 ? 1.0 : kCentimetresPerInch;
    const Resolution jfif = StatedResolution(cinfo.X_density * perInch, cinfo.Y_density * perInch);
    if (jfif.known()) return jfif;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    return ExifResolution(m->data + 6, m->data_length - 6);
  }
  return {};
}

// The ICC profile that the APP2 "ICC_PROFILE" chunks hold, joined in their
// sequence order; empty when there is none, or when the chunks do not make
// one whole (a number missing or given twice, counts that disagree).
std::vector<uint8_t> IccProfileOf(const jpeg_decompress_struct& cinfo) {
  static const char kTag[] = "ICC_PROFILE";  // with its NUL: 12 bytes
  constexpr size_t kHead = sizeof kTag + 2;  // the tag, sequence number, count
  std::vector<const jpeg_marker_struct*> chunks;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length <= kHead) continue;
    if (std::memcmp(m->data, kTag, sizeof kTag) != 0) continue;
    const unsigned count = m->data[sizeof kTag + 1];
    const unsigned seq = m->data[sizeof kTag];
    if (count == 0 || seq == 0 || seq > count) return {};
    if (chunks.empty()) chunks.assign(count, nullptr);
    if (chunks.size() != count || chunks[seq - 1] != nullptr) return {};
    chunks[seq - 1] = m;
  }
  std::vector<uint8_t> profile;
  for (const jpeg_marker_struct* m : chunks) {
    if (m == nullptr) return {};
    profile.insert(profile.end(), m->data + kHead, m->data + m->data_length);
  }
  return profile;
}

bool IsChroma420(const jpeg_decompress_struct& cinfo) {
  return cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3 &&
         cinfo.comp_info[0].h_samp_factor == 2 && cinfo.comp_info[0].v_samp_factor == 2 &&
         cinfo.comp_info[1].h_samp_factor == 1 && cinfo.comp_info[1].v_samp_factor == 1 &&
         cinfo.comp_info[2].h_samp_factor == 1 && cinfo.comp_info[2].v_samp_factor == 1;
}

// The reader's checks before any pixel: the picture's size against the
// limits, and what the library holds while it decodes.
void HoldDecoderMemory(const jpeg_decompress_struct& cinfo, MemoryBudget& budget) {
  const int components = std::max(cinfo.num_components, 1);
  if (cinfo.progressive_mode || cinfo.buffered_image) {
    // Two bytes per coefficient for every component of the whole picture.
    budget.Hold(
        uint64_t{cinfo.image_width} * cinfo.image_height * static_cast<uint64_t>(components) * 2,
        "the coefficient buffer");
  }
  // A few rows of every component for upsampling and colour conversion.
  budget.Hold(uint64_t{cinfo.image_width} * static_cast<uint64_t>(components) * 64 + (1u << 20),
              "the JPEG library's rows");
}

// Sets up the owner's codec with our error handling and reads the header.
Reader* OpenReader(ReaderOwner& owner, ByteSpan in, const Limits& limits, bool fast) {
  Reader* r = owner.r.get();
  r->cinfo.err = jpeg_std_error(&r->err.pub);
  r->err.pub.error_exit = OnReaderError;
  r->err.pub.emit_message = OnReaderMessage;
  r->err.limits = &limits;
  const HeaderRequest req{in, limits.maxMemoryBytes, fast};
  if (!ReadHeader(r, &req)) ThrowFrom(*r);
  return r;
}

// Decodes the whole picture. `chooseDenom` picks the DCT scale from the
// full size and the orientation.
template <typename ChooseDenom>
DecodeResult Decode(ByteSpan in, const Limits& limits, bool fast, ChooseDenom chooseDenom) {
  ReaderOwner owner;
  Reader* r = OpenReader(owner, in, limits, fast);

  jpeg_decompress_struct& cinfo = r->cinfo;
  // The full-size check comes first: the coefficient buffer of a
  // progressive file is as large as the full picture, whatever the scale.
  const int components = std::max(cinfo.num_components, 1);
  CheckedFrameBytes(Format::Jpeg, cinfo.image_width, cinfo.image_height, components, limits);
  MemoryBudget budget(Format::Jpeg, limits, in.size);
  HoldDecoderMemory(cinfo, budget);
  const int orientation = OrientationOf(cinfo);
  const unsigned denom = chooseDenom(cinfo.image_width, cinfo.image_height, orientation);
  if (!CalcOutput(r, denom)) ThrowFrom(*r);

  Frame frame;
  frame.width = cinfo.output_width;
  frame.height = cinfo.output_height;
  frame.kind = cinfo.out_color_space == JCS_GRAYSCALE ? PixelKind::Gray8 : PixelKind::Rgb24;
  frame.chroma420 = IsChroma420(cinfo);
  const size_t outBytes = budget.Picture(frame.width, frame.height, frame.channels(), "the output");
  // Turning by a quarter (orientations 5 to 8) copies the picture.
  if (orientation >= 5 && orientation <= 8) {
    budget.Picture(frame.width, frame.height, frame.channels(), "the turned copy");
  }
  std::vector<uint8_t> cmykRow;
  if (r->cmyk) cmykRow.resize(static_cast<size_t>(frame.width) * 4);
  const PixelTarget target{&frame.pixels, outBytes, frame.stride(), cmykRow.data()};
  const bool eighth = fast && denom == 8 && DecodeJpegEighth(cinfo, in, budget, frame);
  if (!eighth && !ReadPixels(r, &target)) ThrowFrom(*r);
  const Resolution stated = ResolutionOf(cinfo);
  if (stated.known()) frame.resolution = {stated.x / denom, stated.y / denom};
  frame.iccProfile = IccProfileOf(cinfo);

  DecodeResult result;
  result.frame = ApplyOrientation(std::move(frame), orientation);
  result.frameCount = 0;
  return result;
}

}  // namespace

DecodeResult DecodeJpeg(ByteSpan in, int frame, const Limits& limits) {
  if (frame != 0) throw ImagingError(ErrorKind::NoSuchFrame, Format::Jpeg, "JPEG has one frame");
  return Decode(in, limits, false, [](uint32_t, uint32_t, int) { return 1u; });
}

DecodeResult DecodeJpegScaled(ByteSpan in, uint32_t boxWidth, uint32_t boxHeight,
                              const Limits& limits) {
  boxWidth = std::max<uint32_t>(boxWidth, 1);
  boxHeight = std::max<uint32_t>(boxHeight, 1);
  return Decode(in, limits, true, [&](uint32_t w, uint32_t h, int orientation) {
    if (orientation >= 5) std::swap(w, h);  // compare the upright picture with the box
    const bool widthBound = uint64_t{w} * boxHeight >= uint64_t{h} * boxWidth;
    for (unsigned denom : {8u, 4u, 2u}) {
      const uint64_t scaled = widthBound ? (w + denom - 1) / denom : (h + denom - 1) / denom;
      if (scaled >= (widthBound ? boxWidth : boxHeight)) return denom;
    }
    return 1u;
  });
}

int JpegOrientation(const jpeg_decompress_struct& cinfo) { return OrientationOf(cinfo); }

Resolution JpegStatedResolution(const jpeg_decompress_struct& cinfo) { return ResolutionOf(cinfo); }

std::vector<uint8_t> JpegIccProfile(const jpeg_decompress_struct& cinfo) {
  return IccProfileOf(cinfo);
}

bool InspectJpegHeader(ByteSpan in, const Limits& limits,
                       const std::function<void(const jpeg_decompress_struct&)>& inspect) {
  ReaderOwner owner;
  const Reader* r = nullptr;
  try {
    r = OpenReader(owner, in, limits, false);
  } catch (const ImagingError&) {
    return false;
  }
  inspect(r->cinfo);
  return true;
}

namespace {

// Rows a transcode has decoded go to an encoding thread of its own through
// a ring of slots: from then on the picture is decoded on one core and
// encoded on another, with the very bytes one thread would write.
class EncodeHandOver {
 public:
  static constexpr JDIMENSION kSlotRows = 16;
  static constexpr size_t kSlots = 4;

  static uint64_t Bytes(size_t stride) { return uint64_t{stride} * kSlotRows * kSlots; }

  // Throws std::system_error when no thread can be had (nothing started).
  EncodeHandOver(JpegRowWriter& writer, size_t stride) : writer_(writer) {
    for (Slot& slot : slots_) {
      slot.pixels = std::make_unique_for_overwrite<uint8_t[]>(stride * kSlotRows);
      for (JDIMENSION i = 0; i < kSlotRows; ++i) slot.rows[i] = slot.pixels.get() + i * stride;
    }
    thread_ = std::thread([this] { Encode(); });
  }
  ~EncodeHandOver() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  EncodeHandOver(const EncodeHandOver&) = delete;
  EncodeHandOver& operator=(const EncodeHandOver&) = delete;

  // A free slot's rows, to decode into. Rethrows the encoder's failure.
  JSAMPROW* Claim() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return filled_ < kSlots || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return slots_[(next_ + filled_) % kSlots].rows;
  }
  // The claimed slot holds `rows` rows now.
  void Publish(JDIMENSION rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[(next_ + filled_) % kSlots].count = rows;
      ++filled_;
    }
    changed_.notify_all();
  }
  // Waits until every published row is encoded. Rethrows the encoder's
  // failure.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> pixels;
    JSAMPROW rows[kSlotRows];
    JDIMENSION count = 0;
  };

  void Encode() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return filled_ > 0 || done_ || stop_; });
      if (stop_ || filled_ == 0) return;
      Slot& slot = slots_[next_];
      lock.unlock();
      try {
        writer_.Write(slot.rows, slot.count);
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        lock.unlock();
        changed_.notify_all();
        return;
      }
      lock.lock();
      next_ = (next_ + 1) % kSlots;
      --filled_;
      changed_.notify_all();
    }
  }

  JpegRowWriter& writer_;
  Slot slots_[kSlots];
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;    // the oldest filled slot
  size_t filled_ = 0;  // filled slots, from next_ on
  bool done_ = false;  // nothing more will be published
  bool stop_ = false;  // drop what is left
  std::exception_ptr failure_;
  std::thread thread_;
};

// Handing the encoding over is worth a thread's start and the rows' hand-off
// only for this much of a picture left to do.
constexpr uint64_t kHandOverMinPixels = 1'000'000;

bool HandOverNow(const Limits& limits, uint64_t pixelsLeft) {
  return limits.spareWorkers != nullptr && WriterThreads(limits) > 1 &&
         pixelsLeft >= kHandOverMinPixels;
}

}  // namespace

bool TranscodeJpeg(ByteSpan in, const std::string& path, int quality, const Limits& limits,
                   Resolution* stated, std::vector<uint8_t>* iccProfile, Frame* grey) {
  ReaderOwner owner;
  Reader* r = OpenReader(owner, in, limits, false);
  jpeg_decompress_struct& cinfo = r->cinfo;
  if (r->cmyk || OrientationOf(cinfo) != 1) return false;

  const int components = std::max(cinfo.num_components, 1);
  CheckedFrameBytes(Format::Jpeg, cinfo.image_width, cinfo.image_height, components, limits);
  MemoryBudget budget(Format::Jpeg, limits, in.size);
  HoldDecoderMemory(cinfo, budget);
  if (!CalcOutput(r, 1) || !StartReading(r)) ThrowFrom(*r);

  const PixelKind kind =
      cinfo.out_color_space == JCS_GRAYSCALE ? PixelKind::Gray8 : PixelKind::Rgb24;
  const size_t stride = size_t{cinfo.output_width} * (kind == PixelKind::Gray8 ? 1u : 3u);
  constexpr JDIMENSION kBand = 16;
  budget.Hold(uint64_t{stride} * kBand, "the rows passed on");
  std::vector<uint8_t> band(stride * kBand);
  JSAMPROW rows[kBand];
  for (JDIMENSION i = 0; i < kBand; ++i) rows[i] = band.data() + i * stride;
  // The picture in grey, gathered from the rows as they pass. Without room
  // for it the picture is still written, and *grey stays empty.
  Frame greyFrame;
  if (grey != nullptr) {
    try {
      greyFrame.pixels.resize(
          budget.Picture(cinfo.output_width, cinfo.output_height, 1, "the picture in grey"));
      greyFrame.width = cinfo.output_width;
      greyFrame.height = cinfo.output_height;
      greyFrame.kind = PixelKind::Gray8;
    } catch (const ImagingError&) {
      grey = nullptr;
    } catch (const std::bad_alloc&) {
      grey = nullptr;
    }
  }
  auto keepGrey = [&](const JSAMPROW* from, JDIMENSION count) {
    if (grey == nullptr) return;
    const size_t width = cinfo.output_width;
    uint8_t* to = greyFrame.pixels.data() + (cinfo.output_scanline - count) * width;
    for (JDIMENSION i = 0; i < count; ++i, to += width) {
      const uint8_t* p = from[i];
      if (kind == PixelKind::Gray8) {
        std::memcpy(to, p, width);
      } else {
        for (size_t x = 0; x < width; ++x, p += 3) to[x] = GreyLevel(p);
      }
    }
  };

  JpegRowWriter writer(path, cinfo.output_width, cinfo.output_height, kind, IsChroma420(cinfo),
                       quality, limits.cancel);
  // When another worker is spare (the end of a run), the rest of the
  // picture is encoded on a thread of its own while this one decodes.
  std::unique_ptr<EncodeHandOver> handOver;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
    if (!handOver && HandOverNow(limits, uint64_t{left} * cinfo.output_width) &&
        budget.left() >= EncodeHandOver::Bytes(stride)) {
      try {
        handOver = std::make_unique<EncodeHandOver>(writer, stride);
        budget.Hold(EncodeHandOver::Bytes(stride), "the rows handed to the encoder");
      } catch (const std::system_error&) {
        // No thread to be had: this one goes on encoding.
      }
    }
    JDIMENSION got = 0;
    if (handOver) {
      JSAMPROW* slot = handOver->Claim();
      const JDIMENSION want = std::min(EncodeHandOver::kSlotRows, left);
      // ReadRows gives at most an output row group per call.
      while (got < want) {
        JDIMENSION more = 0;
        if (!ReadRows(r, slot + got, want - got, &more)) ThrowFrom(*r);
        got += more;
      }
      keepGrey(slot, got);
      handOver->Publish(got);
    } else {
      if (!ReadRows(r, rows, std::min(kBand, left), &got)) ThrowFrom(*r);
      keepGrey(rows, got);
      writer.Write(rows, got);
    }
  }
  if (handOver) handOver->Finish();
  writer.Finish();
  if (stated != nullptr) *stated = ResolutionOf(cinfo);
  if (iccProfile != nullptr) *iccProfile = IccProfileOf(cinfo);
  if (grey != nullptr) {
    greyFrame.resolution = ResolutionOf(cinfo);
    *grey = std::move(greyFrame);
  }
  return true;
}

}  // namespace tessaly::imaging
