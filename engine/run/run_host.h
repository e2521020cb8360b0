// The conversion run talks to whoever started it (the command line, the
// main window) only through this interface: the ordered rows and their
// statuses, yes/no questions, notices, the request to show the output,
// progress and a cancel check. The run hands over typed events; the host
// turns them into text (engine/messages.h holds the fixed texts).
// Every call comes from the thread that started the run, never from the
// run's worker threads, one at a time and in list order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/run/page_geometry.h"
#include "engine/run/path_list.h"

namespace tessaly {

enum class RowStatus {
  Success,     // "成功": the file was decoded; written before its frames are processed
  LoadFailed,  // "载入文件失败": the file cannot be decoded (or a later frame of it)
};

enum class QuestionKind {
  Overwrite,  // "File %s exists, overwrite?" with the output path
  // The output exists and is not a PDF (by its first bytes): "%s is a JPEG
  // picture, not a PDF: replace it?". A host that replaces existing
  // outputs without asking still asks this (or keeps the file).
  ReplaceNonPdf,
  OpenOutputSingle,    // "打开输出文件夹." after a single-file run
  OpenOutputSeparate,  // "Open the output folder." after a separate-files run
};

struct RunQuestion {
  QuestionKind kind = QuestionKind::Overwrite;
  std::string path;  // the output file (Overwrite); the output (closing questions)
  // ReplaceNonPdf: the picture format the file holds ("JPEG", "PNG", ...,
  // imaging::FormatName); empty when it is no picture either.
  std::string contentFormat;
};

enum class NoticeKind {
  // An existing output cannot be replaced ("File %s cannot be overwritten."):
  // it is not a regular file. That output is not written; nothing is deleted.
  CannotOverwrite,
  // A setting makes the run refuse to start; nothing has been written.
  SettingsRefused,
  // One frame's picture could not be coded or embedded (its temporary
  // folder is not at fault); the frame gives no page (no output file in
  // separate-files mode) and the run goes on.
  FrameFailed,
  // The run ended early: a write failure, a PDF library error, ...
  // Nothing is left under the output name; rows not reached keep their status.
  RunFailed,
  // The output's name was taken, so it was written under the first free
  // "name (2).pdf", "name (3).pdf", ... (`renameCause` says by what). Told
  // once it is written: `path` is the name it got, `requestedPath` the name
  // it would have had.
  OutputRenamed,
  // The output is one of the images to convert (the same file, however it
  // is named: a hard or symbolic link counts): it is never written. Before
  // the run starts this refuses the run, nothing written; later (a frame's
  // output in separate-files mode) only that output is not written.
  // `path` is the output, `input` the image, `row` its row.
  OutputIsInput,
  // No page could be written into an output (every row failed, an empty
  // list, a frame without a picture): no file is written under `path` and
  // a file already there is left untouched.
  NoPageWritten,
  // A frame wider or taller than a JPEG holds (65500 pixels a side) was
  // written without loss instead of as a JPEG; its page is there, sized as
  // any other. Told once the page is written; `path` is the image file,
  // `width` and `height` the picture's size in pixels.
  FrameNotJpeg,
  // No installed font has `character` of a stamp (`stamp`: "header",
  // "footer" or "watermark"): the stamp is drawn without it. Told once per
  // run for each character and stamp; `path` is the image of the page.
  CharacterMissing,
};

// Why an output took a numbered name (NoticeKind::OutputRenamed).
enum class RenameCause {
  // Separate files: a file this run wrote earlier has the name (two images
  // with one base name).
  WrittenEarlier,
  // A file appeared under the name while the output was being written, where
  // the run was to replace nothing (no file was there at the start, or the
  // user would not have one replaced); it is left as it is.
  AppearedMeanwhile,
};

struct RunNotice {
  NoticeKind kind = NoticeKind::RunFailed;
  std::string path;     // the file concerned (output, image, folder)
  std::string cause;    // why, in plain words
  std::string setting;  // SettingsRefused: the ConversionSettings field
  SettingsProblem problem = SettingsProblem::Other;  //   and what is wrong with it
  int row = -1;    // FrameFailed, OutputRenamed, NoPageWritten, FrameNotJpeg: the list row
  int frame = -1;  //   and frame index (-1 when no row is concerned)
  std::string requestedPath;  // OutputRenamed: the name the output would have had
  RenameCause renameCause = RenameCause::WrittenEarlier;  // OutputRenamed
  uint32_t width = 0;  // FrameNotJpeg: the picture's size in pixels
  uint32_t height = 0;
  std::string input;       // OutputIsInput: the image's path as the list holds it
  char32_t character = 0;  // CharacterMissing: the character
  std::string stamp;       //   and the stamp it was left out of
};

// Reported after every frame the writer has dealt with (page written or
// frame skipped), in list order.
struct RunProgress {
  int row = 0;
  int rowCount = 0;
  int frame = 0;
  int frameCount = 1;
  int pagesWritten = 0;    // pages written so far in this run (all files)
  int framesDone = 0;      // frames dealt with so far
  int framesExpected = 0;  // framesDone + what is known to remain (at least one per row left)
  // Separate files: the file written for this frame; empty when the frame
  // gave none (declined, refused, failed) and in single-file runs.
  std::string output;
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  // The work list, in order. Read once when a run starts.
  virtual int RowCount() const = 0;
  virtual std::string RowPath(int row) const = 0;
  // The same list whole, from a host that keeps it as the run does and
  // never changes it: the run (its worker threads too) then reads the
  // host's list instead of a copy of every path. Null: the run copies the
  // rows through RowCount and RowPath.
  virtual std::shared_ptr<const PathList> SharedRows() const { return nullptr; }
  // Written as the run reaches a row; statuses are never cleared first.
  // A row of several frames whose later frame cannot be decoded gets a
  // second status, LoadFailed with that frame's cause ("damaged: GIF:
  // frame 3 of 5: ..."), after its Success: it is then a failed row (its
  // other frames' pages stay), and the hosts show the second status.
  virtual void SetRowStatus(int row, RowStatus status) = 0;
  // What the run calls: the status and, for LoadFailed, why the file could
  // not be loaded in plain words ("no such file", "a folder", "damaged:
  // ..."); empty for Success. Hosts that show the cause (a tooltip, a line
  // on stderr) override this; by default the cause is dropped.
  virtual void SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) {
    static_cast<void>(cause);
    SetRowStatus(row, status);
  }

  // A yes/no question; true means Yes.
  virtual bool Ask(const RunQuestion& question) = 0;
  // A notice the user acknowledges (OK), or an error report.
  virtual void Notify(const RunNotice& notice) = 0;
  // After Yes to a closing question: show this folder (single-file runs:
  // the folder that holds the output; separate-files runs: the output folder).
  virtual void ShowOutput(const std::string& folder) = 0;

  virtual void OnProgress(const RunProgress& /*progress*/) {}
  // Checked between frames, and about every 50 ms while the run waits for a
  // frame; true ends the run without output (the frames being decoded are
  // dropped, the current document is discarded, temporary files removed).
  virtual bool IsCancelled() { return false; }
};

}  // namespace tessaly
