// Prepares frames ahead of the PDF writer on a pool of worker threads.
//
// The writer takes frames strictly in list order: (row 0, frame 0), the
// further frames of row 0, (row 1, frame 0), ... A worker decodes a row's
// frame 0 (which also tells the row's frame count) and writes its temporary
// JPEG; frames k >= 1 are then pending. Each worker keeps the file it read
// last (and where an animation stands) while it works on the same row, so
// a file is read once per worker and an animation's frames cost one frame's
// work each. At most `window` frames are being prepared or waiting for the
// writer at any time, and a worker holds at most one decoded image and one
// file, so memory is bounded by the number of workers and disk use by the
// window, whatever the page count. Besides those, up to `window` prepared
// frames whose small pictures are held in memory (kHeldPictureMax each)
// may wait: a worker goes on with them while the writer is not ready yet.
//
// Memory: the workers together keep within half of the machine's memory
// (the budget). Each frame is first decoded within a worker's share of it;
// one refused for memory there is tried again with the whole budget (at
// most the requested limit), once the frames in flight leave it that much
// room: it waits, and the frames after it wait behind it, so at worst it
// runs alone. Only a frame that needs more than that is refused.
//
// Threads: the run goes on with the workers the system lets it start; when
// none can start, Take prepares each frame in the caller's thread.
//
// Workers always pick the earliest frame (in list order) not yet started,
// so the frame the writer needs next is never starved by later ones.
//
// Stopping (a cancel while the writer waits, or the pipeline going away)
// reaches the decoders and the JPEG writer through Limits::cancel, so a
// large frame being prepared is dropped within a few rows. Workers block
// the process's stop signals: those reach the thread that made the pipeline.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/machine.h"
#include "engine/ocr/recognised_text.h"
#include "engine/run/path_list.h"
#include "imaging/frame.h"
#include "imaging/image.h"
#include "imaging/stored_image.h"

namespace tessaly {

struct PreparedFrame {
  int row = 0;
  int frame = 0;
  // Frame 0 only: whether the file decoded, and its frame count as the run
  // uses it (the decoder's count, 0 counted as 1).
  bool decoded = true;
  int frameCount = 1;
  // A frame that did not decode: why, in plain words (LoadFailureCause;
  // for a frame k >= 1, naming the frame). Frame 0: the row failed to load;
  // a later frame: the row fails there, and the frame gives no picture.
  std::string loadError;
  std::string tempPath;
  // The resolution the file states for the frame (none: 0 x 0).
  imaging::Resolution resolution;
  // The ICC profile the file gives the frame (empty: none). Frames stored
  // without loss carry it in `stored` instead.
  std::vector<uint8_t> iccProfile;
  // The frame decoded but its file could not be created or written (a full
  // or unwritable temporary folder): why. The writer ends the run.
  std::string writeError;
  // The frame decoded but its picture could not be coded (the coder refused
  // it; its file is not at fault): why. The frame gives no page; the run
  // goes on.
  std::string frameError;
  // A frame of a run that writes JPEGs, wider or taller than a JPEG holds
  // (imaging::JpegCanHold): stored without loss instead, as a lossless run
  // stores it (`stored` is set).
  bool beyondJpeg = false;
  // Set when preparing threw something other than a decoding or encoding
  // failure; the writer rethrows it.
  std::exception_ptr failure;
  // Lossless runs: how the picture is stored, in the temporary file or,
  // for a JPEG used as it is, in the input file itself (asIsPath). Empty
  // in other runs: the temporary file is a JPEG.
  std::optional<imaging::StoredImage> stored;
  std::string asIsPath;
  // Lossless runs: a small picture's stored bytes, held here instead of in
  // the temporary file (kHeldPictureMax; empty: the picture is in its file).
  imaging::ByteBuffer held;
  // Runs that recognise text: the words found on the frame's picture
  // (none found, or recognition off: no words).
  RecognisedText text;

  // The file holding the frame's picture (whether it exists or not).
  const std::string& PictureFile() const { return asIsPath.empty() ? tempPath : asIsPath; }
  // Whether the frame has a picture: held, or in its file.
  bool HasPicture() const;
};

// Why a file could not be loaded, in plain words and without its path:
// "no such file", "not readable (...)", "a folder", "not a regular file",
// "not an image format that is read", "damaged: ...", "over a limit: ...".
// `error` is the decoder's report, when there was one. `frame` names the
// frame of a multi-frame file that failed ("frame 3 of 5"), put before the
// decoder's report: "damaged: GIF: frame 3 of 5: data ends at row 7 of 40".
std::string LoadFailureCause(const std::string& path, const imaging::ImagingError* error,
                             const std::string& frame = {});

class FramePipeline {
 public:
  // jobs >= 1 worker threads; window >= 1 frames in flight. `lossless`:
  // frames are prepared as imaging/lossless.h describes instead of as
  // quality-99 JPEGs. `machine`: the one whose memory the workers share
  // (none: this one, ThisMachine). `ocrLanguages` (Tesseract's names
  // joined by '+'; empty: none): each worker recognises the text of the
  // frames it decodes, with a recogniser of its own.
  FramePipeline(std::shared_ptr<const PathList> paths, std::string tempFolder, int jobs, int window,
                const imaging::Limits& limits, bool lossless = false,
                const std::optional<Machine>& machine = std::nullopt,
                std::string ocrLanguages = {});
  // Stops the workers (the frames they hold are dropped) and joins them.
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Blocks until the frame is prepared. Must be called in list order, for
  // exactly the frames the rows have (frame 0 of every row; frames 1 ..
  // frameCount-1 of decoded rows).
  PreparedFrame Take(int row, int frame);
  // The same, asking `stopRequested` about every 50 ms while it waits. When
  // it answers true, the work in progress is dropped (see Cancel) and the
  // result is empty.
  std::optional<PreparedFrame> Take(int row, int frame, const std::function<bool()>& stopRequested);
  // Drops the frames being prepared: decoders and JPEG writers stop within
  // a few rows. No frame may be taken afterwards.
  void Cancel();

  // The path of `row`, as given.
  std::string path(int row) const { return paths_->at(static_cast<size_t>(row)); }

  // The worker threads running (0: the caller's thread prepares the
  // frames).
  int workers() const { return static_cast<int>(workers_.size()); }

  // The stored bytes of a picture up to this size stay in memory on their
  // way to the writer: no temporary file to write, read back and remove.
  // At most the window's worth of them wait (see above).
  static constexpr size_t kHeldPictureMax = size_t{1} << 20;

  // Machine memory each default worker asks for: its stack, its own malloc
  // arena and room for the pictures of an ordinary photo or two.
  static constexpr uint64_t kMemoryPerWorker = 256ull << 20;
  // The workers the machine's memory gives kMemoryPerWorker each (`memory`
  // bytes; 0 = unknown): at least one, at most 256.
  static int JobsTheMemoryGives(uint64_t memory);
  // One worker per core the process may use, as the memory gives.
  static int DefaultJobs(const Machine& machine);

  // The limits a worker first decodes a frame with: the requested ones,
  // with the memory one lowered to a worker's share of the budget, half of
  // the machine's memory (`machineMemory` bytes; 0 when unknown: no
  // budget). A frame refused there is tried with one worker's limits.
  static imaging::Limits WorkerLimits(const imaging::Limits& requested, int jobs,
                                      uint64_t machineMemory);
  // The smallest of the physical memory, the process's control group
  // limits and the memory available now (see base/machine_memory.h);
  // 0 when none can be read.
  static uint64_t MachineMemory();

 private:
  using Key = std::pair<int, int>;
  // A worker's file: the row it read last, and its frames.
  struct RowFrames {
    int row = -1;
    std::unique_ptr<imaging::FrameSequence> frames;
  };
  // How one frame is tried.
  struct Attempt {
    imaging::Limits limits;
    // A refusal now is final (no larger budget to try with).
    bool lastChance = true;
    // Frame 0: its later frames are known as work already (an earlier
    // attempt made them so).
    bool laterFramesKnown = false;
    // Out: refused for memory, to be tried again with the whole budget.
    bool retry = false;
  };
  void Work();
  // Takes the earliest frame not yet started, prepares it within the
  // budget and hands it to the writer. Called with `lock` held, which it
  // releases while preparing. False when no frame is left to start.
  bool PrepareNext(std::unique_lock<std::mutex>& lock, RowFrames& last);
  PreparedFrame PrepareWithinBudget(std::unique_lock<std::mutex>& lock, int row, int frame,
                                    RowFrames& last);
  PreparedFrame Prepare(int row, int frame, RowFrames& last, Attempt& attempt);
  // Prepare without the text: the picture's file. A frame it decodes
  // whole is handed out in `decoded` (grey) when that is set.
  PreparedFrame PreparePicture(int row, int frame, RowFrames& last, Attempt& attempt,
                               imaging::Frame* decoded);
  // Takes `bytes` of the budget, in turn (first come, first served), once
  // the frames in flight leave that much. False when the pipeline stops.
  bool Reserve(std::unique_lock<std::mutex>& lock, uint64_t bytes);
  void Release(uint64_t bytes);
  // Makes frames 1 to count - 1 of a row known as work, as soon as its
  // frame count is known (another worker may start on them while this one
  // still decodes or writes frame 0).
  void AddLaterFrames(int row, int count);
  // Frame 0 of a row whose later frames were made known before it was
  // decoded has failed: those frames are withdrawn (the ones not started
  // are dropped, the prepared ones removed, the ones in progress removed
  // when they are done), since the writer takes none of them.
  void DropLaterFrames(int row);
  // Publishes how many other workers a busy one may count as spare: every
  // other one once no frame is left to start (they wait, or soon will),
  // else none. Called with mutex_ held whenever that may change.
  void UpdateSpare();

  const std::shared_ptr<const PathList> paths_;
  const std::string tempFolder_;
  const int window_;
  const int jobs_;  // worker threads asked for
  const bool lossless_;
  const std::string ocrLanguages_;   // empty: no text recognition
  imaging::Limits limits_;           // as requested; fixed once the workers start
  const uint64_t budget_;            // bytes all frames in flight may hold; 0 = none
  std::atomic<bool> cancel_{false};  // limits_.cancel points here
  std::atomic<int> spare_{0};        // limits_.spareWorkers; see UpdateSpare

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable frameReady_;
  std::condition_variable roomFreed_;
  bool stopping_ = false;
  int workerCount_;            // the threads preparing frames (the caller's: 1)
  uint64_t reserved_ = 0;      // of budget_, by the frames being prepared
  uint64_t nextTicket_ = 0;    // Reserve's turns: the next to hand out
  uint64_t servedTicket_ = 0;  // and the one whose turn it is
  RowFrames callerLast_;       // the caller's file, when it prepares frames
  int nextRow_ = 0;            // rows whose frame 0 is not yet known as work
  int inFlight_ = 0;           // started and not yet taken
  int heldWaiting_ = 0;        // of those, prepared with their picture held
  int openingRows_ = 0;        // of those, frames 0 being prepared (later frames may follow)
  std::set<Key> pending_;      // known frames not yet started
  std::map<Key, PreparedFrame> done_;
  std::set<int> droppedRows_;       // rows whose frames k >= 1 nobody takes
  std::map<int, int> frameCounts_;  // rows with later frames: their frame count
  std::vector<std::thread> workers_;
};

}  // namespace tessaly
