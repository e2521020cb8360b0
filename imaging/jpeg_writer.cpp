// Baseline JFIF JPEG writer over libjpeg-turbo. Grey frames get one
// component, colour frames three, sampled 4:4:4 (see bench/jpeg_writer.sh
// for the measurements behind the sampling and Huffman choices).
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/internal.h"

namespace tessaly::imaging {

namespace {

// Chroma sampling of colour output: 1 = 4:4:4 (full colour resolution).
constexpr int kChromaFactor = 1;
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

struct WriteJob {
  const Frame* frame;
  int quality;
  FILE* file;
  jpeg_compress_struct cinfo;
  WriterError err;
};

// Runs the libjpeg part. Nothing here has a destructor, so the longjmp from
// the error handler only unwinds C frames. Returns false with err.message set.
bool Compress(WriteJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, job->file);
  const Frame& f = *job->frame;
  cinfo->image_width = f.width;
  cinfo->image_height = f.height;
  const bool grey = f.kind == PixelKind::Gray8;
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = kOptimizeHuffman ? TRUE : FALSE;
  cinfo->dct_method = JDCT_ISLOW;
  if (!grey) {
    cinfo->comp_info[0].h_samp_factor = kChromaFactor;
    cinfo->comp_info[0].v_samp_factor = kChromaFactor;
    for (int c = 1; c < 3; ++c) {
      cinfo->comp_info[c].h_samp_factor = 1;
      cinfo->comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(cinfo, TRUE);
  const size_t stride = f.stride();
  JSAMPROW rows[16];
  while (cinfo->next_scanline < cinfo->image_height) {
    JDIMENSION n = 0;
    for (; n < 16 && cinfo->next_scanline + n < cinfo->image_height; ++n) {
      // libjpeg takes non-const rows but only reads them when compressing.
      rows[n] = const_cast<JSAMPROW>(f.pixels.data() + (cinfo->next_scanline + n) * stride);
    }
    jpeg_write_scanlines(cinfo, rows, n);
  }
  // Flushes the last buffer and checks the stream for write errors.
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

void WriteJpeg(const Frame& frame, int quality, const std::string& path) {
  auto fail = [&](const std::string& why) {
    throw ImagingError(ErrorKind::WriteFailed, Format::Jpeg, "cannot write " + path + ": " + why);
  };
  if (frame.empty() || frame.pixels.size() < frame.stride() * frame.height) {
    fail("no picture to write");
  }
  if (quality < 1 || quality > 100) fail("JPEG quality out of range");

  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("the file cannot be created");
  // Only a regular file that we made or truncated is ours to remove.
  struct stat st {};
  const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);

  auto job = std::make_unique<WriteJob>();
  job->frame = &frame;
  job->quality = quality;
  job->file = file;
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = OnWriterError;
  job->err.pub.emit_message = OnWriterMessage;
  job->err.message[0] = '\0';
  const bool ok = Compress(job.get());
  jpeg_destroy_compress(&job->cinfo);
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    if (regular) std::remove(path.c_str());
    fail(ok ? "closing the file failed" : job->err.message);
  }
}

}  // namespace tessaly::imaging
