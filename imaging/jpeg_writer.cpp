// Baseline JFIF JPEG writer over libjpeg-turbo. Grey frames get one
// component, colour frames three, sampled 4:4:4 (see bench/jpeg_writer.sh
// for the measurements behind the sampling and Huffman choices).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/internal.h"
#include "imaging/jpeg_segments.h"
#include "imaging/prepare.h"

namespace tessaly::imaging {

namespace {

// Chroma sampling of colour output: 1 = 4:4:4 (full colour resolution),
// except for frames whose source was already 4:2:0 (Frame::chroma420).
constexpr int kChromaFactor = 1;

int ChromaFactor(const Frame& f) {
  return f.chroma420 && f.kind != PixelKind::Gray8 ? 2 : kChromaFactor;
}
// Two-pass Huffman optimisation (smaller files, one more pass).
constexpr bool kOptimizeHuffman = false;

struct WriterError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnWriterError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<WriterError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnWriterMessage(j_common_ptr, int) {}

// One libjpeg compression of rows [firstRow, firstRow + rows) of a frame,
// to a file or to memory.
struct WriteJob {
  const Frame* frame;
  int quality;
  uint32_t firstRow;
  uint32_t rows;
  const std::atomic<bool>* cancel;  // stop when set; may be null
  FILE* file;                       // when null, the output goes to memBuf/memSize
  unsigned char* memBuf;            // the output, freed with std::free
  unsigned long memSize;
  unsigned char* firstBuf;  // our initial buffer, if libjpeg had to replace it
  jpeg_compress_struct cinfo;
  WriterError err;
  // Set for the first of several stripes going to `file`: its SOF states
  // the whole picture's height (`fullHeight`) and its EOI is left out, so
  // that the other stripes' data can follow (see HeadEmpty, HeadTerm).
  unsigned char* headBuf;  // kHeadBufferSize bytes, owned by JobOwner
  uint32_t fullHeight;
  jpeg_destination_mgr headDest;
  bool headPatched;
};

// Offsets in a complete JPEG in memory: the SOF0 segment and the first
// byte of entropy-coded data after the SOS header. False when malformed.
bool FindSegments(const unsigned char* d, size_t n, size_t* sof, size_t* data) {
  *sof = 0;
  JpegSegments walk(d, n, 2);  // after SOI
  JpegSegment s;
  while (walk.Next(s) && s.marker != 0xD9) {
    if (s.marker == 0xC0) *sof = s.start;
    if (s.marker == 0xDA) {
      *data = s.end;
      return *sof != 0 && *data + 2 <= n;
    }
  }
  return false;
}

// The head stripe's destination: libjpeg's output goes to the file through
// a buffer that always keeps its last two bytes back, so that the stream's
// final two (the EOI) are never written. The first time the buffer is
// emptied, the headers in it get the whole picture's height.
constexpr size_t kHeadBufferSize = 64 * 1024;

WriteJob* JobOf(j_compress_ptr cinfo) { return static_cast<WriteJob*>(cinfo->client_data); }

void PatchHeadHeight(j_compress_ptr cinfo, size_t used) {
  WriteJob* job = JobOf(cinfo);
  if (job->headPatched) return;
  size_t sof = 0;
  size_t data = 0;
  if (!FindSegments(job->headBuf, used, &sof, &data)) ERREXIT(cinfo, JERR_BAD_LENGTH);
  job->headBuf[sof + 5] = static_cast<unsigned char>(job->fullHeight >> 8);
  job->headBuf[sof + 6] = static_cast<unsigned char>(job->fullHeight);
  job->headPatched = true;
}

void HeadInit(j_compress_ptr cinfo) {
  WriteJob* job = JobOf(cinfo);
  cinfo->dest->next_output_byte = job->headBuf;
  cinfo->dest->free_in_buffer = kHeadBufferSize;
}

boolean HeadEmpty(j_compress_ptr cinfo) {
  WriteJob* job = JobOf(cinfo);
  PatchHeadHeight(cinfo, kHeadBufferSize);
  const size_t out = kHeadBufferSize - 2;
  if (std::fwrite(job->headBuf, 1, out, job->file) != out) ERREXIT(cinfo, JERR_FILE_WRITE);
  job->headBuf[0] = job->headBuf[out];
  job->headBuf[1] = job->headBuf[out + 1];
  cinfo->dest->next_output_byte = job->headBuf + 2;
  cinfo->dest->free_in_buffer = kHeadBufferSize - 2;
  return TRUE;
}

void HeadTerm(j_compress_ptr cinfo) {
  WriteJob* job = JobOf(cinfo);
  const size_t used = kHeadBufferSize - cinfo->dest->free_in_buffer;
  PatchHeadHeight(cinfo, used);
  // The two bytes held back are the EOI.
  if (used < 2 || job->headBuf[used - 2] != 0xFF || job->headBuf[used - 1] != 0xD9) {
    ERREXIT(cinfo, JERR_BAD_LENGTH);
  }
  if (std::fwrite(job->headBuf, 1, used - 2, job->file) != used - 2) {
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// Frames of at least this many pixels, stored 4:4:4 or grey, carry a
// restart marker after every MCU row, so that they can be encoded in
// stripes (below). They carry it however many threads encode them: the
// file does not depend on the number of threads.
constexpr uint64_t kRestartMinPixels = 4'000'000;

bool RestartEveryRow(uint64_t width, uint64_t height, int chromaFactor) {
  return width * height >= kRestartMinPixels && chromaFactor == 1 && !kOptimizeHuffman;
}

// The settings of every JPEG written here: baseline JFIF, quality
// `quality`, accurate DCT, colour at 4:4:4 or, with `chromaFactor` 2, 4:2:0.
void Configure(jpeg_compress_struct* cinfo, uint32_t width, uint32_t rows, bool grey,
               int chromaFactor, int quality) {
  cinfo->image_width = width;
  cinfo->image_height = rows;
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = kOptimizeHuffman ? TRUE : FALSE;
  cinfo->dct_method = JDCT_ISLOW;
  if (!grey) {
    cinfo->comp_info[0].h_samp_factor = chromaFactor;
    cinfo->comp_info[0].v_samp_factor = chromaFactor;
    for (int c = 1; c < 3; ++c) {
      cinfo->comp_info[c].h_samp_factor = 1;
      cinfo->comp_info[c].v_samp_factor = 1;
    }
  }
}

// Runs the libjpeg part. Nothing here has a destructor, so the longjmp from
// the error handler only unwinds C frames. Returns false with err.message set.
bool Compress(WriteJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_compress(cinfo);
  cinfo->client_data = job;
  if (job->file != nullptr && job->headBuf != nullptr) {
    job->headDest.init_destination = HeadInit;
    job->headDest.empty_output_buffer = HeadEmpty;
    job->headDest.term_destination = HeadTerm;
    cinfo->dest = &job->headDest;
  } else if (job->file != nullptr) {
    jpeg_stdio_dest(cinfo, job->file);
  } else {
    jpeg_mem_dest(cinfo, &job->memBuf, &job->memSize);
  }
  const Frame& f = *job->frame;
  Configure(cinfo, f.width, job->rows, f.kind == PixelKind::Gray8, ChromaFactor(f), job->quality);
  if (RestartEveryRow(f.width, f.height, ChromaFactor(f))) cinfo->restart_in_rows = 1;
  jpeg_start_compress(cinfo, TRUE);
  const size_t stride = f.stride();
  const uint8_t* base = f.pixels.data() + size_t{job->firstRow} * stride;
  JSAMPROW rows[16];
  while (cinfo->next_scanline < cinfo->image_height) {
    if (job->cancel != nullptr && job->cancel->load(std::memory_order_relaxed)) {
      std::snprintf(job->err.message, sizeof job->err.message, "cancelled");
      return false;
    }
    JDIMENSION n = 0;
    for (; n < 16 && cinfo->next_scanline + n < cinfo->image_height; ++n) {
      // libjpeg takes non-const rows but only reads them when compressing.
      rows[n] = const_cast<JSAMPROW>(base + (cinfo->next_scanline + n) * stride);
    }
    jpeg_write_scanlines(cinfo, rows, n);
  }
  // Flushes the last buffer and checks the stream for write errors.
  jpeg_finish_compress(cinfo);
  return true;
}

struct JobOwner {
  std::unique_ptr<WriteJob> job = std::make_unique<WriteJob>();
  JobOwner(const Frame& frame, int quality, uint32_t firstRow, uint32_t rows,
           const std::atomic<bool>* cancel) {
    job->frame = &frame;
    job->cancel = cancel;
    job->quality = quality;
    job->firstRow = firstRow;
    job->rows = rows;
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = OnWriterError;
    job->err.pub.emit_message = OnWriterMessage;
  }
  ~JobOwner() {
    jpeg_destroy_compress(&job->cinfo);
    if (job->memBuf != job->firstBuf) std::free(job->memBuf);  // libjpeg's own
    GiveBlock(job->firstBuf);
    delete[] job->headBuf;
  }
  // Makes this the head stripe, written to `file` as it is encoded.
  void WriteHeadTo(FILE* file, uint32_t fullHeight) {
    job->headBuf = new unsigned char[kHeadBufferSize];
    job->fullHeight = fullHeight;
    job->file = file;
  }
  // Gives the in-memory output room for the raw stripe, so libjpeg need not
  // grow and copy it; pages are only touched as the data is written, and the
  // block is kept for the next frame's stripe.
  void ReserveMemory() {
    const size_t raw = size_t{job->rows} * job->frame->stride() + 65536;
    job->firstBuf = static_cast<unsigned char*>(TakeBlock(raw));
    job->memBuf = job->firstBuf;
    job->memSize = raw;
  }
  bool Run() {
    const bool ok = Compress(job.get());
    jpeg_destroy_compress(&job->cinfo);
    return ok;
  }
};

// Frames of this kind may be encoded in horizontal stripes on several
// threads. Each stripe is an independent run of restart intervals (one per
// MCU row), so the stripes join into one baseline scan with the standard
// Huffman tables, byte for byte the scan one pass with the same restart
// intervals gives.
constexpr uint32_t kStripeRowUnit = 64;  // 8 MCU rows: restart numbers carry over
constexpr unsigned kMaxStripes = 4;

unsigned StripeCount(const Frame& f, unsigned maxThreads) {
  if (!RestartEveryRow(f.width, f.height, ChromaFactor(f))) return 1;
  if (f.width > JPEG_MAX_DIMENSION || f.height > JPEG_MAX_DIMENSION) return 1;
  const unsigned cores =
      maxThreads != 0 ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
  const unsigned byRows = f.height / (4 * kStripeRowUnit);
  return std::max(1u, std::min({cores, kMaxStripes, byRows}));
}

// What a failed compression was about: its file (libjpeg could not write
// it), a cancel, or the picture itself (a side over JPEG_MAX_DIMENSION, ...).
ErrorKind FailureKind(const WriteJob& job) {
  if (job.cancel != nullptr && job.cancel->load(std::memory_order_relaxed)) {
    return ErrorKind::Cancelled;
  }
  return job.err.pub.msg_code == JERR_FILE_WRITE ? ErrorKind::WriteFailed : ErrorKind::EncodeFailed;
}

// Encodes the stripes and writes them as one JPEG. Returns an error text,
// empty on success, and sets *kind to what the failure was about.
std::string WriteStriped(const Frame& f, int quality, unsigned stripes, FILE* file,
                         const std::atomic<bool>* cancel, ErrorKind* kind) {
  const uint32_t unitRows = (f.height + stripes * kStripeRowUnit - 1) / (stripes * kStripeRowUnit);
  const uint32_t stripeRows = unitRows * kStripeRowUnit;
  std::vector<std::unique_ptr<JobOwner>> jobs;
  for (uint32_t y = 0; y < f.height; y += stripeRows) {
    jobs.push_back(
        std::make_unique<JobOwner>(f, quality, y, std::min(stripeRows, f.height - y), cancel));
    // The head stripe goes to the file while the others are encoded into
    // memory, to follow it once it is complete.
    if (y == 0) {
      jobs.back()->WriteHeadTo(file, f.height);
    } else {
      jobs.back()->ReserveMemory();
    }
  }
  std::vector<char> ok(jobs.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < jobs.size(); ++i) {
    try {
      threads.emplace_back([&, i] { ok[i] = jobs[i]->Run() ? 1 : 0; });
    } catch (const std::system_error&) {
      ok[i] = jobs[i]->Run() ? 1 : 0;  // no thread to be had: encode it here
    }
  }
  ok[0] = jobs[0]->Run() ? 1 : 0;
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (!ok[i]) {
      *kind = FailureKind(*jobs[i]->job);
      return jobs[i]->job->err.message;
    }
  }
  *kind = ErrorKind::EncodeFailed;

  // The head stripe has written the headers, with the whole picture's
  // height, and its data; each later stripe adds its entropy-coded data
  // after a restart marker.
  size_t sof = 0;
  size_t data = 0;
  auto put = [&](const void* p, size_t n) { return std::fwrite(p, 1, n, file) == n; };
  for (size_t i = 1; i < jobs.size(); ++i) {
    const WriteJob& j = *jobs[i]->job;
    *kind = ErrorKind::EncodeFailed;
    if (!FindSegments(j.memBuf, j.memSize, &sof, &data)) return "malformed stripe";
    // The marker after the last MCU row of the previous stripe: stripes are
    // whole multiples of eight rows of MCUs, so its number is always 7.
    const unsigned char rst[2] = {0xFF, 0xD7};
    *kind = ErrorKind::WriteFailed;
    if (!put(rst, 2) || !put(j.memBuf + data, j.memSize - 2 - data)) return "write error";
  }
  const unsigned char eoi[2] = {0xFF, 0xD9};
  *kind = ErrorKind::WriteFailed;
  if (!put(eoi, 2)) return "write error";
  return {};
}

constexpr size_t kFileBufferSize = kReusedBlockMin;

void* TakeBlockOrNull(size_t bytes) {
  try {
    return TakeBlock(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool JpegCanHold(uint64_t width, uint64_t height) {
  return width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION;
}

unsigned WriterThreads(const Limits& limits) {
  const unsigned threads = limits.encodeThreads;
  if (threads == 1 || limits.spareWorkers == nullptr) return threads;
  const int spare = limits.spareWorkers->load(std::memory_order_relaxed);
  const unsigned free = 1 + static_cast<unsigned>(std::max(0, spare));
  return threads == 0 ? free : std::min(threads, free);
}

void WriteJpeg(const Frame& frame, int quality, const std::string& path, unsigned maxThreads,
               uint64_t memoryLeft, const std::atomic<bool>* cancel) {
  auto fail = [&](ErrorKind kind, const std::string& why) {
    throw ImagingError(kind, Format::Jpeg, "cannot write " + path + ": " + why);
  };
  if (frame.empty() || frame.pixels.size() < frame.stride() * frame.height) {
    fail(ErrorKind::EncodeFailed, "no picture to write");
  }
  if (quality < 1 || quality > 100) fail(ErrorKind::EncodeFailed, "JPEG quality out of range");
  if (!JpegCanHold(frame.width, frame.height)) {
    fail(ErrorKind::EncodeFailed,
         std::to_string(frame.width) + " x " + std::to_string(frame.height) +
             " pixels: a JPEG holds at most " + std::to_string(JPEG_MAX_DIMENSION) + " a side");
  }

  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail(ErrorKind::WriteFailed, "the file cannot be created");
  // Written in large pieces (libjpeg hands over 4 KB at a time), from a
  // buffer kept for the next frame; stdio's own would be 4 KB.
  void* const fileBuffer = TakeBlockOrNull(kFileBufferSize);
  if (fileBuffer != nullptr) {
    std::setvbuf(file, static_cast<char*>(fileBuffer), _IOFBF, kFileBufferSize);
  }
  // Only a regular file that we made or truncated is ours to remove.
  struct stat st {};
  const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);

  std::string error;
  ErrorKind kind = ErrorKind::EncodeFailed;
  try {
    unsigned stripes = StripeCount(frame, maxThreads);
    // Each stripe's output is reserved at its raw size.
    if (stripes > 1 && uint64_t{frame.stride()} * frame.height + 65536ull * stripes > memoryLeft) {
      stripes = 1;
    }
    if (stripes > 1) {
      error = WriteStriped(frame, quality, stripes, file, cancel, &kind);
    } else {
      JobOwner single(frame, quality, 0, frame.height, cancel);
      single.job->file = file;
      if (!single.Run()) {
        error = single.job->err.message;
        kind = FailureKind(*single.job);
      }
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    kind = ErrorKind::LimitExceeded;
  }
  const bool closed = std::fclose(file) == 0;
  GiveBlock(fileBuffer);
  if (error.empty() && !closed) {
    error = "closing the file failed";
    kind = ErrorKind::WriteFailed;
  }
  if (!error.empty()) {
    if (regular) std::remove(path.c_str());
    fail(kind, error);
  }
}

// ---------------------------------------------------------------------------
// Row by row: the same encoder settings, fed a few rows at a time.

namespace {

struct RowJob {
  jpeg_compress_struct cinfo;
  WriterError err;
  bool created;
};

bool StartRows(RowJob* job, FILE* file, uint32_t width, uint32_t height, bool grey,
               int chromaFactor, int quality) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_compress(cinfo);
  job->created = true;
  jpeg_stdio_dest(cinfo, file);
  Configure(cinfo, width, height, grey, chromaFactor, quality);
  if (RestartEveryRow(width, height, chromaFactor)) cinfo->restart_in_rows = 1;
  jpeg_start_compress(cinfo, TRUE);
  return true;
}

// A file destination never suspends: every row given is taken.
bool PutRows(RowJob* job, JSAMPROW* rows, uint32_t count) {
  if (setjmp(job->err.jump)) return false;
  return jpeg_write_scanlines(&job->cinfo, rows, count) == count;
}

bool FinishRows(RowJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_finish_compress(&job->cinfo);
  return true;
}

}  // namespace

struct JpegRowWriter::State {
  std::string path;
  FILE* file = nullptr;
  void* fileBuffer = nullptr;
  bool regular = false;
  bool finished = false;
  uint32_t height = 0;
  uint32_t written = 0;
  const std::atomic<bool>* cancel = nullptr;
  RowJob job{};
};

JpegRowWriter::JpegRowWriter(const std::string& path, uint32_t width, uint32_t height,
                             PixelKind kind, bool chroma420, int quality,
                             const std::atomic<bool>* cancel)
    : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.path = path;
  s.height = height;
  s.cancel = cancel;
  if (width == 0 || height == 0 || (kind != PixelKind::Gray8 && kind != PixelKind::Rgb24)) {
    Fail("no picture to write");
  }
  if (quality < 1 || quality > 100) Fail("JPEG quality out of range");
  s.file = std::fopen(path.c_str(), "wb");
  if (s.file == nullptr) Fail("the file cannot be created");
  s.fileBuffer = TakeBlockOrNull(kFileBufferSize);
  if (s.fileBuffer != nullptr) {
    std::setvbuf(s.file, static_cast<char*>(s.fileBuffer), _IOFBF, kFileBufferSize);
  }
  struct stat st {};
  s.regular = fstat(fileno(s.file), &st) == 0 && S_ISREG(st.st_mode);
  s.job.cinfo.err = jpeg_std_error(&s.job.err.pub);
  s.job.err.pub.error_exit = OnWriterError;
  s.job.err.pub.emit_message = OnWriterMessage;
  const bool grey = kind == PixelKind::Gray8;
  if (!StartRows(&s.job, s.file, width, height, grey, chroma420 && !grey ? 2 : kChromaFactor,
                 quality)) {
    Fail(s.job.err.message);
  }
}

JpegRowWriter::~JpegRowWriter() {
  State& s = *s_;
  if (s.job.created) jpeg_destroy_compress(&s.job.cinfo);
  if (s.file != nullptr) {
    std::fclose(s.file);
    if (!s.finished && s.regular) std::remove(s.path.c_str());
  }
  GiveBlock(s.fileBuffer);
}

void JpegRowWriter::Write(const uint8_t* const* rows, uint32_t count) {
  State& s = *s_;
  if (s.cancel != nullptr && s.cancel->load(std::memory_order_relaxed)) Fail("cancelled");
  if (count > s.height - s.written) Fail("more rows than the picture has");
  if (!PutRows(&s.job, const_cast<JSAMPROW*>(rows), count)) {
    Fail(s.job.err.message[0] != '\0' ? s.job.err.message : "the encoder took fewer rows");
  }
  s.written += count;
}

void JpegRowWriter::Finish() {
  State& s = *s_;
  if (s.written != s.height) Fail("fewer rows than the picture has");
  if (!FinishRows(&s.job)) Fail(s.job.err.message);
  jpeg_destroy_compress(&s.job.cinfo);
  s.job.created = false;
  FILE* file = s.file;
  s.file = nullptr;
  const bool closed = std::fclose(file) == 0;
  if (!closed) {
    if (s.regular) std::remove(s.path.c_str());
    Fail("closing the file failed");
  }
  s.finished = true;
}

void JpegRowWriter::Fail(const std::string& why) const {
  throw ImagingError(ErrorKind::WriteFailed, Format::Jpeg, "cannot write " + s_->path + ": " + why);
}

}  // namespace tessaly::imaging
