#include "engine/run/conversion_run.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "base/file_util.h"
#include "engine/run/document_id.h"
#include "engine/run/file_identity_internal.h"
#include "engine/run/frame_pipeline.h"
#include "engine/run/messages.h"
#include "engine/run/page_geometry.h"
#include "engine/run/temp_folder.h"
#include "imaging/image.h"
#include "settings/page_size_catalog.h"

namespace tessaly {

using internal::InputFiles;
using internal::WrittenFiles;

namespace {

// The longest file name the folder takes (255 bytes where it cannot tell).
size_t NameMaxOf(const std::string& folder) {
  const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : size_t{255};
}

// The part after the last '/'.
std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name before its last dot (the whole name when it has none).
std::string BaseNameOf(const std::string& path) {
  std::string name = FileNameOf(path);
  auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Shortest round-trip form, in the C locale whatever the process's.
std::string FormatMm(double mm) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mm);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// What an existing file holds, by its first bytes: a PDF (its header within
// the first 1024 bytes, where readers look for it), or else the picture
// format it holds ("JPEG", ...; empty for none). A file that cannot be read
// counts as no PDF and no picture.
struct ExistingContent {
  bool pdf = false;
  std::string format;
};

ExistingContent ReadExistingContent(const std::string& path) {
  ExistingContent content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return content;
  char head[1024];
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  content.pdf = std::string_view(head, got).find("%PDF-") != std::string_view::npos;
  if (!content.pdf) {
    const imaging::Format f = imaging::DetectFormat(reinterpret_cast<const uint8_t*>(head), got);
    if (f != imaging::Format::Unknown) content.format = imaging::FormatName(f);
  }
  return content;
}

// What stands at an output path. Only a regular file may be replaced (after
// the overwrite question); a folder, device, pipe, socket or symbolic link
// is never touched.
struct ExistingOutput {
  bool exists = false;
  bool replaceable = false;
  std::string what;  // why it cannot be replaced
  // A regular file: whether it holds a PDF, and if not, the picture format
  // it holds (empty: none that is read).
  bool pdf = false;
  std::string format;
};

ExistingOutput CheckExisting(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  ExistingOutput e;
  e.exists = true;
  if (S_ISREG(st.st_mode)) {
    e.replaceable = true;
    const ExistingContent content = ReadExistingContent(path);
    e.pdf = content.pdf;
    e.format = content.format;
  } else if (S_ISLNK(st.st_mode)) {
    e.what = "it is a symbolic link";
  } else if (S_ISDIR(st.st_mode)) {
    e.what = "it is a folder";
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    e.what = "it is a device";
  } else if (S_ISFIFO(st.st_mode)) {
    e.what = "it is a pipe";
  } else if (S_ISSOCK(st.st_mode)) {
    e.what = "it is a socket";
  } else {
    e.what = "it is not a regular file";
  }
  return e;
}

// The question to ask before replacing an existing regular file: a file
// that is not a PDF says what it is.
RunQuestion ReplaceQuestion(const std::string& path, const ExistingOutput& e) {
  RunQuestion q{QuestionKind::Overwrite, path, {}};
  if (!e.pdf) {
    q.kind = QuestionKind::ReplaceNonPdf;
    q.contentFormat = e.format;
  }
  return q;
}

std::string BookmarkTitle(const std::string& fileName, int frame) {
  if (frame == 0) return fileName;
  return fileName + "(" + std::to_string(frame) + ")";
}

// Sets pageNumber back to 1 however the run ends.
class PageNumberReset {
 public:
  explicit PageNumberReset(RunState& state) : state_(state) { state_.pageNumber = 1; }
  ~PageNumberReset() { state_.pageNumber = 1; }
  PageNumberReset(const PageNumberReset&) = delete;
  PageNumberReset& operator=(const PageNumberReset&) = delete;

 private:
  RunState& state_;
};

struct Cancelled {};

// Wipes the run's copy of the passwords however the run ends.
class PasswordWipe {
 public:
  explicit PasswordWipe(std::optional<EncryptionOptions>& e) : e_(e) {}
  ~PasswordWipe() {
    if (!e_) return;
    for (std::string* p : {&e_->userPassword, &e_->ownerPassword}) {
      explicit_bzero(p->data(), p->capacity());
      p->clear();
    }
  }
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;

 private:
  std::optional<EncryptionOptions>& e_;
};

// Everything one run shares between its two modes.
class RunContext {
 public:
  RunContext(RunHost& host, const ConversionSettings& settings, const RunOptions& options,
             RunState& state, RunResult& result)
      : host_(host), settings_(settings), options_(options), state_(state), result_(result) {
    clock_ = options.clock ? options.clock : &systemClock_;
  }

  std::optional<PageSize> ResolvePageSizeOnce() const {
    ValidatePageSetup(settings_);  // before the page size is computed with them
    if (options_.customPageSizeMm) {
      const auto [w, h] = *options_.customPageSizeMm;
      std::optional<PageSize> custom =
          SizedPage(settings_, FormatMm(w) + "x" + FormatMm(h) + "mm", w, h);
      ValidateGeometry(settings_, custom);
      return custom;
    }
    if (settings_.pageSizeIndex < 0) {
      throw SettingsError("pageSizeIndex",
                          "no page-size row " + std::to_string(settings_.pageSizeIndex));
    }
    std::string rowText = options_.pageSizeRowText;
    if (settings_.pageSizeIndex > 0 && rowText.empty()) {
      std::unique_ptr<PageSizeCatalog> catalog =
          options_.catalogPath.empty() ? std::make_unique<PageSizeCatalog>()
                                       : std::make_unique<PageSizeCatalog>(options_.catalogPath);
      std::vector<std::string> rows = PageSizeListRows(*catalog);
      if (static_cast<size_t>(settings_.pageSizeIndex) >= rows.size()) {
        throw SettingsError("pageSizeIndex", "the page-size list has no row " +
                                                 std::to_string(settings_.pageSizeIndex) +
                                                 " (rows 0 to " + std::to_string(rows.size() - 1) +
                                                 ")");
      }
      rowText = rows[static_cast<size_t>(settings_.pageSizeIndex)];
    }
    std::optional<PageSize> fixed = ResolvePageSize(settings_, rowText, options_.catalogPath);
    ValidateGeometry(settings_, fixed);
    return fixed;
  }

  std::shared_ptr<const PathList> ReadRows() const {
    if (std::shared_ptr<const PathList> shared = host_.SharedRows()) return shared;
    auto paths = std::make_shared<PathList>();
    const int n = std::max(0, host_.RowCount());
    for (int i = 0; i < n; ++i) paths->Add(host_.RowPath(i));
    paths->ShrinkToFit();
    return paths;
  }

  // The pipeline keeps the list of paths (the run reads them back from it).
  std::unique_ptr<FramePipeline> StartPipeline(std::shared_ptr<const PathList> paths,
                                               const TempFolder& temp) const {
    const Machine machine = options_.machine ? *options_.machine : ThisMachine();
    // Workers asked for start only as far as the memory gives them room:
    // every thread takes its stack and a malloc arena, and those the
    // memory cannot hold leave none for the pictures and the writer.
    int jobs = options_.jobs > 0
                   ? std::min(options_.jobs, FramePipeline::JobsTheMemoryGives(machine.memory))
                   : FramePipeline::DefaultJobs(machine);
    // Two frames a worker, and room for the small frames a worker prepares
    // while the writer's module loads for the first document.
    int window = options_.framesInFlight > 0 ? options_.framesInFlight : 2 * jobs + 6;
    return std::make_unique<FramePipeline>(std::move(paths), temp.path(), jobs, window,
                                           options_.limits, settings_.lossless != 0, machine,
                                           settings_.ocrLanguages);
  }

  void CheckCancel() {
    if (host_.IsCancelled()) throw Cancelled{};
  }

  // Takes the prepared frame; a failure while preparing ends the run. The
  // host is asked about cancelling while the frame is not ready yet, and a
  // cancel drops the frames being prepared.
  PreparedFrame Take(FramePipeline& pipeline, int row, int frame) {
    std::optional<PreparedFrame> taken =
        pipeline.Take(row, frame, [this] { return host_.IsCancelled(); });
    if (!taken) throw Cancelled{};
    PreparedFrame f = std::move(*taken);
    if (f.failure) std::rethrow_exception(f.failure);
    if (!f.writeError.empty()) {
      throw OutputError(f.tempPath,
                        "Cannot write the temporary file \"" + f.tempPath + "\": " + f.writeError);
    }
    return f;
  }

  // Embeds the frame's JPEG and writes its page. False when the JPEG could
  // not be embedded (reported; the frame gives no page).
  bool WritePage(DocumentWriter& pdf, const std::optional<PageSize>& fixed, const PreparedFrame& f,
                 const std::string& imagePath) {
    std::unique_ptr<WrittenImage> jpeg;
    try {
      jpeg = !f.stored        ? pdf.EmbedJpeg(f.tempPath, f.iccProfile)
             : f.held.empty() ? pdf.EmbedImage(f.PictureFile(), *f.stored)
                              : pdf.EmbedImageData(f.held.data(), f.held.size(), *f.stored);
    } catch (const OutputError& e) {
      if (e.path() != f.PictureFile()) throw;
      NotifyFrameFailed(f, imagePath, e.what());
      return false;
    }
    PixelSize pixel;
    if (settings_.dpiFromImage != 0) {
      pixel = PixelSizeAt(settings_.dpi, f.resolution.x, f.resolution.y);
    }
    double w = jpeg->width() * pixel.width;
    double h = jpeg->height() * pixel.height;
    PageSize page = fixed ? *fixed : PageSizeFromImage(settings_, w, h);
    if (const std::string problem = PageSizeProblem(page); !problem.empty()) {
      // A picture too large for any reader's page: the frame gives no page.
      NotifyFrameFailed(f, imagePath, problem);
      return false;
    }
    Placement place = PlaceImage(settings_, fixed.has_value(), w, h, page.width, page.height);
    place.pixel = pixel;
    pdf.AddPage(*jpeg, page, place, StampsForPage(page.height, settings_, state_, clock()),
                f.text.words.empty() ? nullptr : &f.text);
    for (const MissingCharacter& m : pdf.TakeMissingCharacters()) {
      if (!missingTold_.insert(m).second) continue;
      RunNotice n = FrameNotice(NoticeKind::CharacterMissing, f, imagePath);
      n.character = m.character;
      n.stamp = m.stamp == StampKind::Header   ? "header"
                : m.stamp == StampKind::Footer ? "footer"
                                               : "watermark";
      host_.Notify(n);
    }
    ++result_.pagesWritten;
    if (f.beyondJpeg && f.stored) {
      RunNotice n = FrameNotice(NoticeKind::FrameNotJpeg, f, imagePath);
      n.width = f.stored->width;
      n.height = f.stored->height;
      host_.Notify(n);
      ++result_.framesNotJpeg;
    }
    return true;
  }

  // A frame that decoded but whose picture could not be coded (see
  // PreparedFrame::frameError): reported, no page, the run goes on.
  bool NotifyFrameError(const PreparedFrame& f, const std::string& imagePath) {
    if (f.frameError.empty()) return false;
    NotifyFrameFailed(f, imagePath, f.frameError);
    return true;
  }

  // A notice about frame `f` of the image at `imagePath`.
  static RunNotice FrameNotice(NoticeKind kind, const PreparedFrame& f,
                               const std::string& imagePath) {
    RunNotice n;
    n.kind = kind;
    n.path = imagePath;
    n.row = f.row;
    n.frame = f.frame;
    return n;
  }

  // Frame `f` gives no page, for `cause`: told and counted.
  void NotifyFrameFailed(const PreparedFrame& f, const std::string& imagePath,
                         const std::string& cause) {
    RunNotice n = FrameNotice(NoticeKind::FrameFailed, f, imagePath);
    n.cause = cause;
    host_.Notify(n);
    ++result_.framesFailed;
  }

  void Progress(int row, int rowCount, int frame, int frameCount, const std::string& output = {}) {
    ++framesDone_;
    RunProgress p;
    p.output = output;
    p.row = row;
    p.rowCount = rowCount;
    p.frame = frame;
    p.frameCount = frameCount;
    p.pagesWritten = result_.pagesWritten;
    p.framesDone = framesDone_;
    p.framesExpected = framesDone_ + (frameCount - 1 - frame) + (rowCount - 1 - row);
    host_.OnProgress(p);
  }

  // The row's status, as reached. False when the row failed to load.
  bool ReachRow(const PreparedFrame& first) {
    if (!first.decoded) {
      host_.SetRowStatusWithCause(first.row, RowStatus::LoadFailed, first.loadError);
      ++result_.rowsFailed;
      return false;
    }
    host_.SetRowStatusWithCause(first.row, RowStatus::Success, {});
    ++result_.rowsConverted;
    return true;
  }

  // A later frame of a row reached as decoded did not decode: the row
  // fails with that frame's cause, told once (at its first such frame).
  // Pages its other frames gave stay.
  void FailRowAtFrame(const PreparedFrame& f, bool& rowFailed) {
    if (rowFailed) return;
    rowFailed = true;
    host_.SetRowStatusWithCause(f.row, RowStatus::LoadFailed, f.loadError);
    --result_.rowsConverted;
    ++result_.rowsFailed;
  }

  // The output at `path` is the image of `row`: it is not written.
  void NotifyOutputIsInput(const std::string& path, const std::string& input, int row) {
    RunNotice n;
    n.kind = NoticeKind::OutputIsInput;
    n.path = path;
    n.input = input;
    n.row = row;
    ++result_.outputsRefused;
    if (result_.error.empty()) result_.error = messages::NoticeText(n);
    host_.Notify(n);
  }

  void NotifyCannotOverwrite(const std::string& path, const std::string& why) {
    RunNotice n;
    n.kind = NoticeKind::CannotOverwrite;
    n.path = path;
    n.cause = why;
    host_.Notify(n);
    ++result_.outputsRefused;
  }

  // The output meant for `requested` was written under `path`.
  void NotifyRenamed(const std::string& path, const std::string& requested, RenameCause cause,
                     int row, int frame) {
    RunNotice n;
    n.kind = NoticeKind::OutputRenamed;
    n.path = path;
    n.requestedPath = requested;
    n.renameCause = cause;
    n.row = row;
    n.frame = frame;
    host_.Notify(n);
  }

  // No page could go into the output at `path`: it is not written.
  void NotifyNoPage(const std::string& path, int row, int frame, const std::string& cause) {
    RunNotice n;
    n.kind = NoticeKind::NoPageWritten;
    n.path = path;
    n.cause = cause;
    n.row = row;
    n.frame = frame;
    host_.Notify(n);
    ++result_.outputsWithoutPages;
  }

  void Fail(const std::string& path, const std::string& cause) {
    RunNotice n;
    n.kind = NoticeKind::RunFailed;
    n.path = path;
    n.cause = cause;
    result_.outcome = RunOutcome::Failed;
    result_.error = messages::NoticeText(n);
    host_.Notify(n);
  }

  void Refuse(const SettingsError& e) {
    RunNotice n;
    n.kind = NoticeKind::SettingsRefused;
    n.setting = e.setting();
    n.cause = e.what();
    n.problem = e.problem();
    refusedSetting_ = e.setting();
    result_.outcome = RunOutcome::Refused;
    result_.error = messages::NoticeText(n);
    host_.Notify(n);
  }

  // The result of a run that ended while checking its page setup and size.
  RunResult SetupRefused() {
    if (result_.outcome == RunOutcome::Refused) result_.refusedSetting = refusedSetting_;
    return result_;
  }

  // Runs `body`, turning every way it can end early into the run's outcome.
  template <typename Body>
  bool Guarded(const std::string& outputPath, Body&& body) {
    try {
      body();
      return true;
    } catch (const Cancelled&) {
      result_.outcome = RunOutcome::Cancelled;
    } catch (const SettingsError& e) {
      Refuse(e);
    } catch (const OutputError& e) {
      Fail(e.path().empty() ? outputPath : e.path(), e.what());
    } catch (const std::bad_alloc&) {
      Fail(outputPath, "out of memory");
    } catch (const std::exception& e) {
      Fail(outputPath, e.what());
    }
    return false;
  }

  RunHost& host() { return host_; }
  const ConversionSettings& settings() const { return settings_; }
  const RunOptions& options() const { return options_; }
  RunState& state() { return state_; }
  RunResult& result() { return result_; }
  const Clock& clock() const { return *clock_; }

 private:
  RunHost& host_;
  const ConversionSettings& settings_;
  const RunOptions& options_;
  RunState& state_;
  RunResult& result_;
  SystemClock systemClock_;
  const Clock* clock_ = nullptr;
  int framesDone_ = 0;
  std::string refusedSetting_;              // the field of the last SettingsError
  std::set<MissingCharacter> missingTold_;  // told once per run
};

}  // namespace

ConversionRun::ConversionRun(RunHost& host, const ConversionSettings& settings, RunOptions options)
    : host_(host), settings_(settings), options_(std::move(options)) {}

RunResult ConversionRun::OnConvert() {
  RunResult result;
  if (settings_.outputType == OutputType::Merged) {
    result = ConvertToSingleFile();
  } else if (settings_.outputType == OutputType::PerImage) {
    result = ConvertToSeparateFiles();
  }
  // No intermediate file is ever written, so there is none to delete.
  return result;
}

RunResult ConversionRun::ConvertToSingleFile() {
  RunResult result;
  PageNumberReset reset(state_);
  RunContext run(host_, settings_, options_, state_, result);
  const std::string& out = settings_.outputPath;

  std::optional<PageSize> fixed;
  if (!run.Guarded(out, [&] { fixed = run.ResolvePageSizeOnce(); })) return run.SetupRefused();

  std::shared_ptr<const PathList> paths = run.ReadRows();
  // An output that is one of the images would destroy it: refused unasked.
  if (const int row = InputFiles(*paths).RowOf(out); row >= 0) {
    run.NotifyOutputIsInput(out, paths->at(static_cast<size_t>(row)), row);
    result.outcome = RunOutcome::Refused;
    return result;
  }
  ExistingOutput existing = CheckExisting(out);
  if (existing.exists && !existing.replaceable) {
    run.NotifyCannotOverwrite(out, existing.what);
    result.outcome = RunOutcome::Refused;
    result.error = messages::WithPath(messages::kCannotOverwrite, out) + " (" + existing.what + ")";
    return result;
  }
  if (existing.exists && !host_.Ask(ReplaceQuestion(out, existing))) {
    result.outcome = RunOutcome::Declined;
    return result;
  }

  bool ok = run.Guarded(out, [&] {
    const int rowCount = static_cast<int>(paths->size());
    TempFolder temp(options_.tempRoot);
    // The workers start on the first pictures while this thread sweeps,
    // then loads the writer and opens the document.
    std::unique_ptr<FramePipeline> pipeline = run.StartPipeline(paths, temp);
    temp.RemoveAbandonedBeside();
    // Unfinished outputs of runs that were killed, beside this one's.
    RemoveStaleTempFiles(FolderOf(out));
    std::optional<EncryptionOptions> encryption;
    PasswordWipe wipe(encryption);
    if (settings_.encrypt) encryption = EncryptionFromSettings(settings_);
    // The first frame is taken before the writer loads (and with it the
    // hash of document IDs): a worker's first frame sets up its thread's
    // state, which waits while a library loads.
    std::optional<PreparedFrame> taken;
    if (rowCount > 0) taken = run.Take(*pipeline, 0, 0);
    OutputOptions outputOptions = options_.output;
    if (options_.reproducible) {
      outputOptions.documentId = ReproducibleDocumentId(
          ReproducibleRunDigest(settings_, options_, fixed, run.clock().Now(), *paths), "single");
    }
    // Only the file the user agreed to have replaced may be replaced; one
    // that appears meanwhile is kept, and the output takes a numbered name.
    outputOptions.keepExisting = !existing.exists;
    std::unique_ptr<DocumentWriter> pdf =
        OpenDocumentWriter(out, DocumentKind::SingleFile, encryption, outputOptions);

    for (int i = 0; i < rowCount; ++i) {
      run.CheckCancel();
      const std::string& path = pipeline->path(i);
      state_.currentFileName = FileNameOf(path);
      PreparedFrame first = i == 0 ? std::move(*taken) : run.Take(*pipeline, i, 0);
      if (!run.ReachRow(first)) {
        run.Progress(i, rowCount, 0, 1);
        continue;
      }
      run.CheckCancel();  // the host may stop on the status it was given
      const int count = first.frameCount;
      bool rowFailed = false;
      for (int k = 0; k < count; ++k) {
        if (k > 0) run.CheckCancel();
        PreparedFrame f = k == 0 ? std::move(first) : run.Take(*pipeline, i, k);
        if (run.NotifyFrameError(f, path)) {
          // Decoded but not coded: no page, no page number, no bookmark.
        } else if (!f.HasPicture()) {
          // No temporary JPEG: no page, no page number, no bookmark; a
          // frame that did not decode fails its row.
          ++result.framesSkipped;
          if (!f.loadError.empty()) run.FailRowAtFrame(f, rowFailed);
        } else {
          const bool inFile = f.held.empty();  // a held picture has no temporary file
          if (run.WritePage(*pdf, fixed, f, path)) {
            ++state_.pageNumber;
            pdf->AddBookmark(BookmarkTitle(state_.currentFileName, k));
          }
          if (inFile) unlink(f.tempPath.c_str());
        }
        run.Progress(i, rowCount, k, count);
      }
    }
    pipeline.reset();
    run.CheckCancel();  // a cancel during the last page still discards the document
    if (result.pagesWritten == 0) {
      // A PDF needs at least one page; the document is discarded and a
      // file already at the output stays as it was.
      run.NotifyNoPage(out, -1, -1,
                       rowCount == 0 ? "the list is empty" : "no image could be converted");
      return;
    }
    pdf->SetInfo(settings_);
    pdf->Commit();
    result.outputs.push_back(pdf->finalPath());
    if (pdf->finalPath() != out) {
      run.NotifyRenamed(pdf->finalPath(), out, RenameCause::AppearedMeanwhile, -1, -1);
    }
  });
  if (!ok) return result;

  result.outcome = RunOutcome::Completed;
  if (result.outputs.empty()) return result;  // nothing to show
  const std::string& wrote = result.outputs.front();
  if (host_.Ask({QuestionKind::OpenOutputSingle, wrote, {}})) host_.ShowOutput(FolderOf(wrote));
  return result;
}

RunResult ConversionRun::ConvertToSeparateFiles() {
  RunResult result;
  PageNumberReset reset(state_);
  RunContext run(host_, settings_, options_, state_, result);
  const std::string& prefix = settings_.outputPath;
  const std::string folder = FolderOf(prefix + "x");

  std::optional<PageSize> fixed;
  if (!run.Guarded(folder, [&] { fixed = run.ResolvePageSizeOnce(); })) {
    return run.SetupRefused();
  }

  std::shared_ptr<const PathList> paths = run.ReadRows();
  const InputFiles inputs(*paths);
  const size_t nameMax = NameMaxOf(folder);
  // Every first frame's output, before anything is written: one that is
  // one of the images refuses the run unasked.
  for (size_t i = 0; i < paths->size(); ++i) {
    const std::string name = FitOutputName(prefix, BaseNameOf(paths->at(i)), ".pdf", nameMax);
    if (const int row = inputs.RowOf(name); row >= 0) {
      run.NotifyOutputIsInput(name, paths->at(static_cast<size_t>(row)), row);
      result.outcome = RunOutcome::Refused;
      return result;
    }
  }

  std::string current = folder;  // the file being written, named in error reports
  bool ok = run.Guarded(current, [&] {
    const int rowCount = static_cast<int>(paths->size());
    TempFolder temp(options_.tempRoot);
    temp.RemoveAbandonedBeside();
    // Unfinished outputs of runs that were killed, in the output folder.
    RemoveStaleTempFiles(folder);
    std::optional<EncryptionOptions> encryption;
    PasswordWipe wipe(encryption);
    if (settings_.encrypt) encryption = EncryptionFromSettings(settings_);
    const std::string runDigest =
        options_.reproducible
            ? ReproducibleRunDigest(settings_, options_, fixed, run.clock().Now(), *paths)
            : std::string();
    std::unique_ptr<FramePipeline> pipeline = run.StartPipeline(std::move(paths), temp);
    WrittenFiles written;

    for (int i = 0; i < rowCount; ++i) {
      run.CheckCancel();
      const std::string& path = pipeline->path(i);
      PreparedFrame first = run.Take(*pipeline, i, 0);
      if (!first.decoded) {
        run.ReachRow(first);
        run.Progress(i, rowCount, 0, 1);
        continue;
      }
      state_.currentFileName = FileNameOf(path);
      run.ReachRow(first);
      run.CheckCancel();  // the host may stop on the status it was given
      const int count = first.frameCount;
      const std::string base = BaseNameOf(path);
      bool rowFailed = false;
      for (int k = 0; k < count; ++k) {
        if (k > 0) run.CheckCancel();
        PreparedFrame f = k == 0 ? std::move(first) : run.Take(*pipeline, i, k);
        // A name too long for the folder is cut short rather than failing.
        // Appended, not "_" + std::to_string(k): GCC 12 sees a possible
        // overlap in that operator+'s insert at the front (-Wrestrict, a
        // false positive in Release builds).
        std::string suffix;
        if (k > 0) suffix.append("_").append(std::to_string(k));
        std::string name = FitOutputName(prefix, base, suffix + ".pdf", nameMax);
        std::string wrote;
        if (run.NotifyFrameError(f, path)) {
          // Decoded but not coded: no output for this frame.
        } else if (!f.HasPicture()) {
          // The frame gave no picture: a document without pages is no PDF.
          // A frame that did not decode fails its row.
          ++result.framesSkipped;
          if (!f.loadError.empty()) {
            run.FailRowAtFrame(f, rowFailed);
          } else {
            run.NotifyNoPage(name, i, k, "frame " + std::to_string(k) + " could not be decoded");
          }
        } else {
          // Never replace a file this run wrote: the later output takes the
          // first free numbered name when it is committed.
          const bool writtenEarlier = written.Contains(name);
          current = name;
          const ExistingOutput existing = writtenEarlier ? ExistingOutput{} : CheckExisting(name);
          bool write = true;
          if (const int row = inputs.RowOf(name); row >= 0) {
            // A later frame's name ("scan_1.pdf") is one of the images.
            run.NotifyOutputIsInput(name, pipeline->path(row), row);
            write = false;
          } else if (existing.exists && !existing.replaceable) {
            run.NotifyCannotOverwrite(name, existing.what);
            write = false;
          } else if (existing.exists && !host_.Ask(ReplaceQuestion(name, existing))) {
            ++result.outputsDeclined;
            write = false;
          }
          if (write) {
            OutputOptions outputOptions = options_.output;
            if (options_.reproducible) {
              outputOptions.documentId = ReproducibleDocumentId(
                  runDigest, "row " + std::to_string(i) + " frame " + std::to_string(k));
            }
            // Only a file the user agreed to have replaced may be replaced;
            // numbered names are cut short to fit as the name is.
            outputOptions.keepExisting = !existing.exists;
            outputOptions.numberedName = [&](int n) {
              return FitOutputName(prefix, base, NumberedOutputName(suffix + ".pdf", n), nameMax);
            };
            std::unique_ptr<DocumentWriter> pdf =
                OpenDocumentWriter(name, DocumentKind::SeparateFile, encryption, outputOptions);
            if (run.WritePage(*pdf, fixed, f, path)) {
              pdf->SetInfo(settings_);
              pdf->Commit();
              const std::string got = pdf->finalPath();
              written.Add(got);
              result.outputs.push_back(got);
              wrote = got;
              // Told once the file is there under its new name.
              if (got != name) {
                run.NotifyRenamed(
                    got, name,
                    writtenEarlier ? RenameCause::WrittenEarlier : RenameCause::AppearedMeanwhile,
                    i, k);
              }
            }
          }
        }
        unlink(f.tempPath.c_str());
        run.Progress(i, rowCount, k, count, wrote);
      }
    }
  });
  if (!ok) return result;

  result.outcome = RunOutcome::Completed;
  if (host_.Ask({QuestionKind::OpenOutputSeparate, prefix, {}})) host_.ShowOutput(folder);
  return result;
}

}  // namespace tessaly
