#include "engine/run/frame_pipeline.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_util.h"
#include "base/machine_memory.h"
#include "engine/ocr/text_recogniser.h"
#include "engine/run/temp_folder.h"
#include "imaging/lossless.h"
#include "imaging/prepare.h"

namespace tessaly {

int FramePipeline::JobsTheMemoryGives(uint64_t memory) {
  if (memory == 0) return 256;
  return static_cast<int>(std::clamp<uint64_t>(memory / kMemoryPerWorker, 1, 256));
}

int FramePipeline::DefaultJobs(const Machine& machine) {
  return std::min(std::max(1, machine.cores), JobsTheMemoryGives(machine.memory));
}

imaging::Limits FramePipeline::WorkerLimits(const imaging::Limits& requested, int jobs,
                                            uint64_t machineMemory) {
  imaging::Limits limits = requested;
  const uint64_t share = machineMemory / 2 / static_cast<uint64_t>(std::max(1, jobs));
  if (share > 0) limits.maxMemoryBytes = std::min(limits.maxMemoryBytes, share);
  return limits;
}

uint64_t FramePipeline::MachineMemory() { return machine::MachineMemory(); }

FramePipeline::FramePipeline(std::shared_ptr<const PathList> paths, std::string tempFolder,
                             int jobs, int window, const imaging::Limits& limits, bool lossless,
                             const std::optional<Machine>& machine, std::string ocrLanguages)
    : paths_(std::move(paths)),
      tempFolder_(std::move(tempFolder)),
      window_(std::max(1, window)),
      jobs_(std::max(1, jobs)),
      lossless_(lossless),
      ocrLanguages_(std::move(ocrLanguages)),
      limits_(limits),
      budget_((machine ? machine->memory : MachineMemory()) / 2),
      workerCount_(jobs_) {
  limits_.cancel = &cancel_;
  // Stored without loss, 16-bit samples stay 16 bits.
  if (lossless_) limits_.keepSixteenBits = true;
  limits_.spareWorkers = &spare_;
  // One worker means one thread: the JPEG writer does not split a large
  // frame across cores behind the caller's back.
  if (jobs_ == 1 && limits_.encodeThreads == 0) limits_.encodeThreads = 1;
  workers_.reserve(static_cast<size_t>(jobs_));
  // Workers start with the stop signals blocked (threads inherit the mask),
  // so an interrupt always lands on the caller's thread, where the host
  // handles it.
  sigset_t stopSignals;
  sigset_t previous;
  sigemptyset(&stopSignals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stopSignals, sig);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  try {
    for (int i = 0; i < jobs_; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // No more threads to be had (a process or address-space limit):
        // the run goes on with those that started.
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    cancel_.store(true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workAvailable_.notify_all();
    roomFreed_.notify_all();
    for (auto& w : workers_) w.join();
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workerCount_ = std::max(1, static_cast<int>(workers_.size()));
    UpdateSpare();
  }
  // Fewer workers take larger shares.
  roomFreed_.notify_all();
}

FramePipeline::~FramePipeline() {
  cancel_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  roomFreed_.notify_all();
  for (auto& w : workers_) w.join();
}

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The writer's cause without the "cannot write PATH: " it starts with.
std::string WriterCause(const imaging::ImagingError& e, const std::string& path) {
  std::string what = e.what();
  if (const std::string prefix = "cannot write " + path + ": "; what.rfind(prefix, 0) == 0) {
    what.erase(0, prefix.size());
  }
  return what;
}

// Sorts a failure to write a decoded frame: a file that could not be
// created or written is the temporary folder's fault and ends the run
// (writeError); memory that ran out is refused for memory as a decoder is
// (std::bad_alloc, which Prepare handles); anything else (the picture could
// not be coded) costs only this frame (frameError).
void NoteWriteFailure(PreparedFrame& out, int savedErrno, const imaging::ImagingError* error,
                      const char* fallback) {
  if (error != nullptr && error->kind() == imaging::ErrorKind::LimitExceeded) {
    throw std::bad_alloc();
  }
  if (error != nullptr && error->kind() != imaging::ErrorKind::WriteFailed) {
    out.frameError = WriterCause(*error, out.tempPath);
    return;
  }
  if (savedErrno != 0) {
    out.writeError = ErrnoText(savedErrno);
  } else if (error != nullptr) {
    out.writeError = WriterCause(*error, out.tempPath);
  } else {
    out.writeError = fallback;
  }
}

// Writes the decoded frame's JPEG. A frame that decoded but gave no file is
// reported (see NoteWriteFailure); a frame that cannot be decoded fails its
// row instead.
void WriteDecoded(imaging::Image& image, PreparedFrame& out) {
  errno = 0;
  try {
    imaging::SaveFrameJpeg(image, out.tempPath);
  } catch (const imaging::ImagingError& e) {
    NoteWriteFailure(out, errno, &e, "the JPEG writer failed");
    return;
  }
  if (!Exists(out.tempPath)) NoteWriteFailure(out, errno, nullptr, "the JPEG writer failed");
}

// The same for a frame coded without loss (a lossless run's, or one a JPEG
// cannot hold).
void WriteDecodedLossless(const imaging::Image& image, const imaging::FrameSequence& source,
                          int frame, const imaging::Limits& limits, PreparedFrame& out) {
  errno = 0;
  try {
    out.stored = imaging::WriteLossless(image, source, frame, out.tempPath, limits);
  } catch (const imaging::ImagingError& e) {
    out.stored.reset();
    NoteWriteFailure(out, errno, &e, "the writer failed");
    return;
  }
  if (!Exists(out.tempPath)) {
    out.stored.reset();
    NoteWriteFailure(out, errno, nullptr, "the writer failed");
  }
}

}  // namespace

bool PreparedFrame::HasPicture() const { return !held.empty() || Exists(PictureFile()); }

std::string LoadFailureCause(const std::string& path, const imaging::ImagingError* error,
                             const std::string& frame) {
  using imaging::ErrorKind;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    return std::string("not readable (") + ErrnoText(errno) + ")";
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (access(path.c_str(), R_OK) != 0) {
    return std::string("not readable (") + ErrnoText(errno) + ")";
  }
  if (error == nullptr) return frame.empty() ? "damaged" : "damaged: " + frame;
  // The reports of the file layer name the file; the caller shows it anyway.
  std::string what = error->what();
  if (const std::string prefix = "cannot read " + path + ": "; what.rfind(prefix, 0) == 0) {
    what.erase(0, prefix.size());
  }
  for (auto at = what.find(path); !path.empty() && at != std::string::npos;
       at = what.find(path, at + 8)) {
    what.replace(at, path.size(), "the file");
  }
  if (!frame.empty()) what = frame + ": " + what;
  switch (error->kind()) {
    case ErrorKind::Unreadable:
      return "not readable (" + what + ")";
    case ErrorKind::Unrecognised:
      return "not an image format that is read";
    case ErrorKind::Unsupported:
      return std::string("uses a feature that is not read: ") +
             imaging::FormatName(error->format()) + ": " + what;
    case ErrorKind::LimitExceeded:
      return "over a limit: " + what;
    case ErrorKind::Cancelled:
      return "cancelled";
    case ErrorKind::Corrupt:
    case ErrorKind::NoSuchFrame:
    case ErrorKind::WriteFailed:
    case ErrorKind::EncodeFailed:
      break;
  }
  return std::string("damaged: ") + imaging::FormatName(error->format()) + ": " + what;
}

void FramePipeline::DropLaterFrames(int row) {
  std::vector<std::string> prepared;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    droppedRows_.insert(row);
    for (auto it = pending_.begin(); it != pending_.end();) {
      it = it->first == row ? pending_.erase(it) : std::next(it);
    }
    UpdateSpare();
    for (auto it = done_.begin(); it != done_.end();) {
      if (it->first.first == row && it->first.second > 0) {
        prepared.push_back(it->second.tempPath);
        if (!it->second.held.empty()) --heldWaiting_;
        it = done_.erase(it);
        --inFlight_;
      } else {
        ++it;
      }
    }
  }
  for (const std::string& file : prepared) unlink(file.c_str());
  workAvailable_.notify_all();
}

void FramePipeline::AddLaterFrames(int row, int count) {
  if (count <= 1) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frameCounts_[row] = count;
    for (int k = 1; k < count; ++k) pending_.insert({row, k});
    UpdateSpare();
  }
  workAvailable_.notify_all();
}

void FramePipeline::UpdateSpare() {
  // A worker waits either for the writer to take frames (more threads would
  // not make the run shorter) or because nothing is left to start.
  const bool drained = pending_.empty() && nextRow_ >= static_cast<int>(paths_->size());
  spare_.store(drained ? workerCount_ - 1 : 0, std::memory_order_relaxed);
}

PreparedFrame FramePipeline::Prepare(int row, int frame, RowFrames& last, Attempt& attempt) {
  if (ocrLanguages_.empty()) return PreparePicture(row, frame, last, attempt, nullptr);
  imaging::Frame decoded;
  PreparedFrame out = PreparePicture(row, frame, last, attempt, &decoded);
  if (attempt.retry || out.failure || !out.decoded || !out.loadError.empty() ||
      !out.frameError.empty() || !out.writeError.empty()) {
    return out;
  }
  try {
    if (decoded.empty()) {
      // The picture reached the PDF without being decoded (a JPEG or a
      // PNG's data used as they are): decoded for its text.
      imaging::Image image(attempt.limits);
      image.SetFrame(frame);
      if (image.Load(paths_->at(static_cast<size_t>(row))))
        decoded = imaging::GreyOf(image.TakeFrame());
    }
    const double dpi = out.resolution.y > 0 ? out.resolution.y : out.resolution.x;
    out.text = ThreadRecogniser(ocrLanguages_).Recognise(decoded, dpi, &cancel_);
  } catch (const std::bad_alloc&) {
    // No memory left for the text: the page goes without it.
    out.text = RecognisedText{};
  } catch (...) {
    out.failure = std::current_exception();
  }
  return out;
}

PreparedFrame FramePipeline::PreparePicture(int row, int frame, RowFrames& last, Attempt& attempt,
                                            imaging::Frame* decoded) {
  const imaging::Limits& limits = attempt.limits;
  // Refused for memory with a larger budget still to try: the frame goes
  // back to be tried again, and the file is read afresh then.
  auto retry = [&](const std::optional<imaging::ImagingError>& e) {
    if (attempt.lastChance || !e || e->kind() != imaging::ErrorKind::LimitExceeded) return false;
    attempt.retry = true;
    last = RowFrames{};
    return true;
  };
  PreparedFrame out;
  out.row = row;
  out.frame = frame;
  out.tempPath = tempFolder_ + "/" + TempJpegName(row, frame);
  const std::string path = paths_->at(static_cast<size_t>(row));
  try {
    // The file is read once per worker and row; a worker given a later
    // frame of the row it read last carries on from there.
    std::optional<imaging::ImagingError> error;
    if (last.row != row || !last.frames) {
      last.frames.reset();
      last.row = row;
      try {
        last.frames = std::make_unique<imaging::FrameSequence>(path, limits);
      } catch (const imaging::ImagingError& e) {
        error = e;
        last.frames.reset();
      } catch (const std::exception&) {
        last.frames.reset();
      }
    }
    // A JPEG that shows the same picture goes into the PDF as it is,
    // without being decoded.
    if (lossless_ && frame == 0 && last.frames) {
      if (std::optional<imaging::StoredImage> asIs =
              imaging::JpegAsIs(*last.frames, limits, &out.resolution)) {
        out.stored = std::move(asIs);
        out.asIsPath = path;
        last = RowFrames{};
        return out;
      }
    }
    // So does a PNG's image data, checked without decoding it to pixels.
    if (lossless_ && frame == 0 && last.frames) {
      errno = 0;
      std::optional<imaging::StoredImage> data;
      try {
        data = imaging::WritePngAsIs(*last.frames, limits, out.tempPath, &out.resolution, &out.held,
                                     kHeldPictureMax);
      } catch (const imaging::ImagingError& e) {
        NoteWriteFailure(out, errno, &e, "the writer failed");
        last = RowFrames{};
        return out;
      }
      if (data) {
        out.stored = std::move(data);
        last = RowFrames{};
        return out;
      }
    }
    // A plain JPEG goes from its bytes to the temporary JPEG a band of rows
    // at a time: the worker never holds its whole picture. (Lossless runs
    // code what they do not take as it is from the decoded picture.)
    if (!lossless_ && frame == 0 && last.frames) {
      bool written = false;
      errno = 0;
      try {
        written = imaging::TranscodeFrameJpeg(*last.frames, out.tempPath, limits, &out.resolution,
                                              &out.iccProfile, decoded);
      } catch (const imaging::ImagingError& e) {
        if (e.kind() != imaging::ErrorKind::WriteFailed) {
          if (retry(e)) return out;
          out.decoded = false;
          out.frameCount = 0;
          out.loadError = LoadFailureCause(path, &e);
          last = RowFrames{};
          return out;
        }
        const int code = errno;
        out.writeError = code != 0 ? ErrnoText(code) : "the JPEG writer failed";
        written = true;
      }
      if (written) {
        last = RowFrames{};
        return out;
      }
    }
    // A file whose frame count its header tells (a TIFF's directories)
    // makes its later frames known as work before frame 0 is decoded:
    // another worker starts on frame 1 at once.
    int earlyCount = 0;
    if (frame == 0 && last.frames) {
      earlyCount = last.frames->FrameCountBeforeDecoding(limits);
      if (earlyCount > 1 && !attempt.laterFramesKnown) {
        AddLaterFrames(row, earlyCount);
        attempt.laterFramesKnown = true;
      }
    }
    // A lossless run lends a TIFF page's group 4 strip as it is, without
    // decoding the page into pixels (its frames are known by then).
    if (lossless_ && last.frames && (frame > 0 || earlyCount >= 1)) {
      errno = 0;
      std::optional<imaging::StoredImage> strip;
      try {
        strip =
            imaging::WriteTiffG4AsIs(*last.frames, frame, limits, out.tempPath, &out.resolution);
      } catch (const imaging::ImagingError& e) {
        NoteWriteFailure(out, errno, &e, "the writer failed");
        if (frame == 0) out.frameCount = earlyCount;
        if (frame == 0 && earlyCount == 1) last = RowFrames{};
        return out;
      }
      if (strip) {
        out.stored = std::move(strip);
        if (frame == 0) out.frameCount = earlyCount;
        if (frame == 0 && earlyCount == 1) last = RowFrames{};
        return out;
      }
    }
    imaging::Image image(limits);
    image.SetFrame(frame);
    bool loaded = false;
    try {
      loaded = last.frames && image.Load(*last.frames);
    } catch (const std::exception&) {
      loaded = false;
    }
    if (!loaded && !error && image.error()) error = image.error();
    // The frame's later frames stay known as work while it is tried again.
    if (!loaded && retry(error)) return out;
    if (frame == 0) {
      // A file that cannot be decoded, for whatever reason (memory
      // included), is a row that failed to load.
      if (!loaded) {
        if (attempt.laterFramesKnown) DropLaterFrames(row);
        out.decoded = false;
        out.frameCount = 0;
        out.loadError = LoadFailureCause(path, error ? &*error : nullptr);
        last = RowFrames{};
        return out;
      }
      if (earlyCount > 1) {
        // The frames already known are the ones the writer takes (a frame
        // beyond what the decoder finds gives no JPEG and fails the row).
        out.frameCount = earlyCount;
      } else {
        out.frameCount = std::max(1, imaging::FrameCount(image));
        AddLaterFrames(row, out.frameCount);
      }
    }
    // Nothing more to read: the file goes, but a lossless write may still
    // take its bytes (a PNG's own data) until the frame is written.
    // A picture wider or taller than a JPEG holds is stored as a lossless
    // run stores it.
    const bool beyondJpeg =
        loaded && !lossless_ && !imaging::JpegCanHold(image.GetWidth(), image.GetHeight());
    std::unique_ptr<imaging::FrameSequence> finished;
    if (frame == 0 && out.frameCount == 1) {
      finished = std::move(last.frames);
      last = RowFrames{};
      if (!lossless_ && !beyondJpeg) finished.reset();
    }
    const imaging::FrameSequence* source = last.frames ? last.frames.get() : finished.get();
    // A frame k >= 1 that cannot be decoded gives no JPEG, and says why:
    // the writer fails its row.
    if (!loaded && frame > 0) {
      int count = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto known = frameCounts_.find(row);
        if (known != frameCounts_.end()) count = known->second;
      }
      out.loadError = LoadFailureCause(path, error ? &*error : nullptr,
                                       imaging::FrameOfText(frame, std::max(count, frame + 1)));
    }
    if (loaded) out.resolution = image.frame().resolution;
    if (loaded && !lossless_ && !beyondJpeg) out.iccProfile = image.frame().iccProfile;
    if (loaded && (lossless_ || beyondJpeg)) {
      out.beyondJpeg = beyondJpeg;
      WriteDecodedLossless(image, *source, frame, limits, out);
    } else if (loaded) {
      WriteDecoded(image, out);
    }
    if (loaded && decoded != nullptr) *decoded = imaging::GreyOf(image.TakeFrame());
    image.Destroy();
  } catch (const std::bad_alloc&) {
    // Memory ran out beyond the decoders' own reckoning (the transcoder's
    // rows, a coder's buffers): refused for memory as a decoder is.
    last = RowFrames{};
    const imaging::ImagingError e(imaging::ErrorKind::LimitExceeded, imaging::Format::Unknown,
                                  "out of memory");
    unlink(out.tempPath.c_str());
    if (retry(e)) return out;
    PreparedFrame refused;
    refused.row = row;
    refused.frame = frame;
    refused.tempPath = out.tempPath;
    if (frame == 0) {
      if (attempt.laterFramesKnown) DropLaterFrames(row);
      refused.decoded = false;
      refused.frameCount = 0;
      refused.loadError = LoadFailureCause(path, &e);
    }
    return refused;
  } catch (...) {
    last = RowFrames{};
    out.failure = std::current_exception();
  }
  return out;
}

bool FramePipeline::Reserve(std::unique_lock<std::mutex>& lock, uint64_t bytes) {
  const uint64_t ticket = nextTicket_++;
  roomFreed_.wait(
      lock, [&] { return stopping_ || (ticket == servedTicket_ && reserved_ + bytes <= budget_); });
  if (stopping_) return false;
  ++servedTicket_;
  reserved_ += bytes;
  roomFreed_.notify_all();
  return true;
}

void FramePipeline::Release(uint64_t bytes) {
  reserved_ -= bytes;
  roomFreed_.notify_all();
}

PreparedFrame FramePipeline::PrepareWithinBudget(std::unique_lock<std::mutex>& lock, int row,
                                                 int frame, RowFrames& last) {
  // A worker's share first, then the whole budget (without one, the
  // requested limit alone).
  const uint64_t whole = WorkerLimits(limits_, 1, 2 * budget_).maxMemoryBytes;
  uint64_t amount =
      std::min(whole, WorkerLimits(limits_, workerCount_, 2 * budget_).maxMemoryBytes);
  Attempt attempt;
  for (;;) {
    if (budget_ != 0 && !Reserve(lock, amount)) {
      PreparedFrame stopped;
      stopped.row = row;
      stopped.frame = frame;
      stopped.failure = std::make_exception_ptr(std::runtime_error("the frames were dropped"));
      return stopped;
    }
    attempt.limits = limits_;
    attempt.limits.maxMemoryBytes = amount;
    attempt.lastChance = amount >= whole;
    attempt.retry = false;
    lock.unlock();
    PreparedFrame prepared = Prepare(row, frame, last, attempt);
    lock.lock();
    if (budget_ != 0) Release(amount);
    if (!attempt.retry) return prepared;
    amount = whole;
  }
}

bool FramePipeline::PrepareNext(std::unique_lock<std::mutex>& lock, RowFrames& last) {
  Key key{-1, -1};
  // Frames k >= 1 of rows already decoded come before any new row's
  // frame 0 in list order.
  if (!pending_.empty()) {
    key = *pending_.begin();
    pending_.erase(pending_.begin());
  } else if (nextRow_ < static_cast<int>(paths_->size())) {
    key = {nextRow_++, 0};
  } else {
    return false;
  }
  ++inFlight_;
  UpdateSpare();
  // Preparing frame 0 makes the file's later frames known as work.
  if (key.second == 0) ++openingRows_;
  PreparedFrame prepared = PrepareWithinBudget(lock, key.first, key.second, last);
  if (key.second == 0 && --openingRows_ == 0) workAvailable_.notify_all();
  if (key.second > 0 && droppedRows_.count(key.first) != 0) {
    // Its row failed at frame 0 meanwhile: nobody takes this frame.
    --inFlight_;
    lock.unlock();
    unlink(prepared.tempPath.c_str());
    workAvailable_.notify_all();
    lock.lock();
    return true;
  }
  if (!prepared.held.empty()) ++heldWaiting_;
  done_.emplace(key, std::move(prepared));
  frameReady_.notify_all();
  return true;
}

void FramePipeline::Work() {
  RowFrames last;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // With nothing left to start (every row begun, no later frame waiting,
    // no file being opened whose later frames may yet become work) the
    // worker ends: it gives its blocks back while the writer still writes
    // the last pages, not once the run is over.
    const auto nothingLeft = [&] {
      return pending_.empty() && nextRow_ >= static_cast<int>(paths_->size()) && openingRows_ == 0;
    };
    // Held pictures wait beside the window, up to its size; they never
    // keep back the later frames of a row begun (the writer takes those
    // first, and a held picture is a row's only frame).
    workAvailable_.wait(lock, [&] {
      if (stopping_ || nothingLeft()) return true;
      if (inFlight_ - heldWaiting_ >= window_) return false;
      return !pending_.empty() ||
             (nextRow_ < static_cast<int>(paths_->size()) && heldWaiting_ < window_);
    });
    if (stopping_ || nothingLeft()) return;
    PrepareNext(lock, last);
  }
}

void FramePipeline::Cancel() { cancel_.store(true); }

PreparedFrame FramePipeline::Take(int row, int frame) {
  return *Take(row, frame, std::function<bool()>());
}

std::optional<PreparedFrame> FramePipeline::Take(int row, int frame,
                                                 const std::function<bool()>& stopRequested) {
  std::unique_lock<std::mutex> lock(mutex_);
  Key key{row, frame};
  auto ready = [&] { return done_.count(key) != 0; };
  if (workers_.empty()) {
    // No worker thread: the frames up to this one are prepared here.
    while (!ready()) {
      if (stopRequested) {
        lock.unlock();
        const bool stop = stopRequested();
        lock.lock();
        if (stop) {
          Cancel();
          return std::nullopt;
        }
      }
      if (!PrepareNext(lock, callerLast_)) {
        throw std::logic_error("frame " + std::to_string(frame) + " of row " + std::to_string(row) +
                               " is not one to take");
      }
    }
  } else if (!stopRequested) {
    frameReady_.wait(lock, ready);
  } else {
    while (!frameReady_.wait_for(lock, std::chrono::milliseconds(50), ready)) {
      lock.unlock();
      const bool stop = stopRequested();
      lock.lock();
      if (stop) {
        Cancel();
        return std::nullopt;
      }
    }
  }
  auto it = done_.find(key);
  PreparedFrame out = std::move(it->second);
  done_.erase(it);
  --inFlight_;
  if (!out.held.empty()) --heldWaiting_;
  lock.unlock();
  workAvailable_.notify_all();
  return out;
}

}  // namespace tessaly
