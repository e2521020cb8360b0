/*
 * Runs a conversion on a worker thread while the UI thread shows its progress and answers its
 * questions. RunWithProgress sets up the dialog, the host and the thread, then stays in the
 * dialog's event loop until the thread has finished. The run calls the host from the worker; the
 * host keeps its records (row states, failures, warnings) there and passes widget work to the UI
 * thread, waiting for questions and messages and queueing plain updates. The closing messages read
 * those records once the worker has been joined.
 */
#include "ui/gui_run_host.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <string_view>

#include "base/file_util.h"
#include "engine/ocr/text_recogniser.h"
#include "engine/run/messages.h"
#include "ui/base/dialog_units.h"
#include "ui/run_texts.h"

namespace tessaly::ui {

namespace {

QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("转换"));
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogFont());
  setCursor(Qt::BusyCursor);
  auto* layout = new QVBoxLayout(this);
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("progressFile"));
  // A file name may contain "<" or "&"; plain text keeps the label from reading it as markup.
  file_->setTextFormat(Qt::PlainText);
  file_->setMinimumWidth(420);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("progressCount"));
  cancel_ = new QPushButton(tr("取消"), this);
  cancel_->setObjectName(QStringLiteral("progressCancel"));
  // Keeps Enter from pressing Cancel as the dialog's automatic default button.
  cancel_->setAutoDefault(false);
  cancel_->setCursor(Qt::ArrowCursor);
  auto* row = new QHBoxLayout;
  row->addWidget(count_, 1);
  row->addWidget(cancel_);
  layout->addWidget(file_);
  layout->addWidget(bar_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::reject);
  SetProgress(0, 0, 0);
}

void CProgressDlg::SetFile(const QString& path) {
  // Cut to the label's width at this call and not cut again on a resize; the tooltip keeps the
  // full path.
  file_->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, file_->width()));
  file_->setToolTip(path);
}

void CProgressDlg::SetProgress(int framesDone, int framesExpected, int pagesWritten) {
  // The expected count may turn out too low: with 3 expected and 5 done the total becomes 5, so
  // the bar's value stays within its range.
  const int total = qMax(framesExpected, framesDone);
  // A range of 0 to 0 would turn the bar into a busy animation, hence the maximum of at least 1.
  bar_->setRange(0, qMax(total, 1));
  bar_->setValue(framesDone);
  const PageCount pages = ProgressPages(pagesWritten, framesDone, total);
  if (!cancelRequested_) count_->setText(tr("已完成 %1 / %2 页").arg(pages.done).arg(pages.total));
}

// The dialog is open but transparent until the timer fires, so its modality and event loop work
// from the start. The timer is tied to the dialog and dies with it.
void CProgressDlg::RevealAfter(int ms) {
  setWindowOpacity(0.0);
  QTimer::singleShot(ms, this, [this] { setWindowOpacity(1.0); });
}

void CProgressDlg::Finish() {
  // Set before done(), so that a close or reject arriving from here on is let through instead of
  // being taken for a cancel request.
  finished_ = true;
  done(QDialog::Accepted);
}

// The Cancel button, Escape and the window's close button all end up here. While the run is going
// this only asks for a cancel, once, and leaves the dialog open; Finish closes it when the worker
// has ended.
void CProgressDlg::reject() {
  if (finished_) {
    QDialog::reject();
    return;
  }
  if (cancelRequested_) return;
  cancelRequested_ = true;
  cancel_->setEnabled(false);
  count_->setText(tr("正在取消..."));
  emit cancelled();
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
  if (finished_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  reject();
}

// reach_ takes its size from rows_, since the parameter has already been moved from; rows_ must
// therefore stay declared before reach_ in the class.
GuiRunHost::GuiRunHost(std::vector<std::string> rows, Callbacks callbacks, CProgressDlg* dialog)
    : rows_(std::move(rows)),
      callbacks_(std::move(callbacks)),
      dialog_(dialog),
      reach_(rows_.size(), RowReach::NotReached) {}

int GuiRunHost::RowCount() const { return static_cast<int>(rows_.size()); }

std::string GuiRunHost::RowPath(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return rows_[static_cast<size_t>(row)];
}

// Blocks the worker until the UI thread has run f, so f may capture the caller's locals by
// reference. On the UI thread itself f is called directly, because a blocking queued call to the
// own thread would deadlock.
void GuiRunHost::OnUiAndWait(const std::function<void()>& f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

// Returns to the worker before f has run, so f must own what it uses: capture by value, not by
// reference.
void GuiRunHost::OnUiLater(std::function<void()> f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void GuiRunHost::SetRowStatus(int row, RowStatus status) { PostRowStatus(row, status, {}); }

void GuiRunHost::SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) {
  PostRowStatus(row, status, cause);
}

RowReach GuiRunHost::Reach(int row) const {
  if (row < 0 || row >= RowCount()) return RowReach::NotReached;
  return reach_[static_cast<size_t>(row)];
}

// Records the row's state on the calling thread and queues only the display. Success means the row
// is decoded but its frames are still to come, hence Converting; OnProgress later makes it Done.
// Any other status counts as Failed, but only LoadFailed enters the failure summary.
void GuiRunHost::PostRowStatus(int row, RowStatus status, const std::string& cause) {
  const QString path = FromPath(RowPath(row));
  const QString tip = CauseText(cause);
  if (row >= 0 && row < RowCount()) {
    reach_[static_cast<size_t>(row)] =
        status == RowStatus::Success ? RowReach::Converting : RowReach::Failed;
    if (status == RowStatus::LoadFailed) failures_.push_back({path, tip});
  }
  OnUiLater([this, row, status, path, tip] {
    if (dialog_) dialog_->SetFile(path);
    if (callbacks_.rowStatus) callbacks_.rowStatus(row, status, tip);
  });
}

void GuiRunHost::TellFailures(QWidget* parent) {
  // With nothing to tell, the flag stays unset, so an early call does not use up the single
  // summary. Ask calls this from the worker before a closing question, RunWithProgress after a
  // completed run.
  if (failuresTold_ || (failures_.empty() && stampWarnings_.empty())) return;
  failuresTold_ = true;
  QStringList parts;
  if (!failures_.empty()) parts << FailedRowsMessage(failures_, RowCount());
  if (!stampWarnings_.empty()) parts << stampWarnings_.join(QLatin1Char('\n'));
  const QString text = parts.join(QStringLiteral("\n\n"));
  OnUiAndWait([&] { QMessageBox::warning(parent, RunCaption(), text, QMessageBox::Ok); });
}

namespace {

QString ExistingOutputsQuestion(const QString& firstPath) {
  return QCoreApplication::translate("GuiRunHost", "文件 %1 已存在。要如何处理已存在的输出文件?")
      .arg(firstPath);
}

QString ExistingOutputsAnswer(ExistingOutputs choice) {
  switch (choice) {
    case ExistingOutputs::ReplaceAll:
      return QCoreApplication::translate("GuiRunHost", "全部替换");
    case ExistingOutputs::SkipAll:
      return QCoreApplication::translate("GuiRunHost", "全部跳过");
    case ExistingOutputs::AskEach:
    case ExistingOutputs::Unasked:
      break;
  }
  return QCoreApplication::translate("GuiRunHost", "逐个询问");
}

}  // namespace

// No value means the user has to be asked about the file at hand.
std::optional<bool> OverwriteAnswerFor(ExistingOutputs choice) {
  switch (choice) {
    case ExistingOutputs::ReplaceAll:
      return true;
    case ExistingOutputs::SkipAll:
      return false;
    case ExistingOutputs::Unasked:
    case ExistingOutputs::AskEach:
      break;
  }
  return std::nullopt;
}

bool GuiRunHost::Ask(const RunQuestion& question) {
  // The rows that failed are told before the closing question.
  if (question.kind != QuestionKind::Overwrite) TellFailures(dialog_);
  if (question.kind == QuestionKind::Overwrite && askOnce_) {
    // The first overwrite question of the run settles the policy for later ones. Writing
    // existingOutputs_ from the UI thread is in order because the worker is blocked meanwhile.
    // Apply merely lends its button to the third choice, and Escape skips, so dismissing the box
    // replaces nothing.
    if (existingOutputs_ == ExistingOutputs::Unasked) {
      OnUiAndWait([&] {
        QMessageBox box(QMessageBox::Question, RunCaption(),
                        ExistingOutputsQuestion(FromPath(question.path)),
                        QMessageBox::YesToAll | QMessageBox::NoToAll | QMessageBox::Apply, dialog_);
        box.button(QMessageBox::YesToAll)
            ->setText(ExistingOutputsAnswer(ExistingOutputs::ReplaceAll));
        box.button(QMessageBox::NoToAll)->setText(ExistingOutputsAnswer(ExistingOutputs::SkipAll));
        box.button(QMessageBox::Apply)->setText(ExistingOutputsAnswer(ExistingOutputs::AskEach));
        box.setDefaultButton(QMessageBox::YesToAll);
        box.setEscapeButton(QMessageBox::NoToAll);
        const int answer = box.exec();
        existingOutputs_ = answer == QMessageBox::YesToAll ? ExistingOutputs::ReplaceAll
                           : answer == QMessageBox::Apply  ? ExistingOutputs::AskEach
                                                           : ExistingOutputs::SkipAll;
      });
    }
    // AskEach gives no value here, so the file that raised the choice gets its own yes/no question
    // below, like those after it.
    if (const std::optional<bool> answer = OverwriteAnswerFor(existingOutputs_)) return *answer;
  }
  bool yes = false;
  OnUiAndWait([&] {
    // Replacing a file that is no PDF is never the default answer.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        dialog_, RunCaption(), RunQuestionText(question), QMessageBox::Yes | QMessageBox::No,
        question.kind == QuestionKind::ReplaceNonPdf ? QMessageBox::No : QMessageBox::Yes);
    yes = answer == QMessageBox::Yes;
  });
  return yes;
}

void GuiRunHost::Notify(const RunNotice& notice) {
  if (notice.kind == NoticeKind::RunFailed || notice.kind == NoticeKind::SettingsRefused) {
    // Kept for the end of the run, where it becomes the tooltip of the rows left without a PDF.
    failureText_ = RunNoticeText(notice);
  }
  if (notice.kind == NoticeKind::CharacterMissing) {
    // Told with the end-of-run summary, not one box a character mid-run.
    stampWarnings_ << RunNoticeText(notice);
    return;
  }
  // Only the last row told is remembered, so this relies on a row's notices arriving together.
  if (notice.kind == NoticeKind::FrameNotJpeg) {
    // Once a row: its first such frame stands for the others.
    if (notice.row == rowToldNotJpeg_) return;
    rowToldNotJpeg_ = notice.row;
  }
  OnUiAndWait([&] {
    // A renamed output, or a page stored without loss, is news, not a fault.
    if (notice.kind == NoticeKind::OutputRenamed || notice.kind == NoticeKind::FrameNotJpeg) {
      QMessageBox::information(dialog_, RunNoticeCaption(notice), RunNoticeText(notice),
                               QMessageBox::Ok);
    } else {
      QMessageBox::warning(dialog_, RunNoticeCaption(notice), RunNoticeText(notice),
                           QMessageBox::Ok);
    }
  });
}

void GuiRunHost::ShowOutput(const std::string& folder) {
  const QString path = FromPath(folder);
  OnUiAndWait([&] {
    if (callbacks_.showFolder) callbacks_.showFolder(path);
  });
}

void GuiRunHost::OnProgress(const RunProgress& progress) {
  // A decoded row whose every frame has been dealt with: its frame count
  // is its file's page count.
  bool counted = false;
  // Frames count from 0: of 3 frames, frame 2 is the last, as 2 + 1 >= 3. Only a Converting row
  // moves to Done, so a failed row stays Failed and a repeated report does not announce the page
  // count twice.
  if (progress.row >= 0 && progress.row < RowCount() && progress.frame + 1 >= progress.frameCount) {
    RowReach& reach = reach_[static_cast<size_t>(progress.row)];
    if (reach == RowReach::Converting) {
      reach = RowReach::Done;
      counted = progress.frameCount > 0;
    }
  }
  OnUiLater([this, progress, counted] {
    if (dialog_) {
      dialog_->SetProgress(progress.framesDone, progress.framesExpected, progress.pagesWritten);
    }
    if (counted && callbacks_.rowPages) callbacks_.rowPages(progress.row, progress.frameCount);
  });
}

// Cancelling is cooperative: the run has to ask, and nothing here stops its thread by force.
bool GuiRunHost::IsCancelled() { return cancelled_.load(); }

namespace {

// A run that stopped early: the rows that read "成功" but that no PDF holds
// get `status` and `tooltip`.
void MarkRowsWithoutPdf(const GuiRunHost& host, int outputType, const QString& status,
                        const QString& tooltip) {
  if (!host.callbacks().rowWithoutPdf) return;
  for (int row = 0; row < host.RowCount(); ++row) {
    if (RowLeftWithoutPdf(outputType, host.Reach(row))) {
      host.callbacks().rowWithoutPdf(row, status, tooltip);
    }
  }
}

// After Cancel: the rows no PDF holds read "已取消", and the window says
// what was written.
void TellCancelled(QWidget* owner, const GuiRunHost& host, const ConversionSettings& settings,
                   const RunResult& result) {
  const int type = settings.outputType;
  MarkRowsWithoutPdf(host, type, CancelledRowText(), QString());
  const QString output = FromPath(settings.outputPath);
  // For PerImage the added "x" gives a path ending in a slash a last component, "out/" becoming
  // "out/x", before FolderOf is applied.
  const QString folder = FromPath(
      FolderOf(type == OutputType::PerImage ? settings.outputPath + "x" : settings.outputPath));
  // A cancelled run writes nothing under the output name: a file there now
  // was there before.
  const bool kept = type != OutputType::PerImage && !output.isEmpty() && QFileInfo::exists(output);
  QMessageBox::information(
      owner, RunCaption(),
      CancelMessage(type, static_cast<int>(result.outputs.size()), folder, kept), QMessageBox::Ok);
}

}  // namespace

// Runs shorter than this show no progress dialog.
constexpr int kProgressRevealMs = 400;

// Call on the UI thread; it returns when the run is over and its closing messages are dismissed. A
// language problem returns Refused before any dialog or thread exists.
RunResult RunWithProgress(QWidget* owner, std::vector<std::string> rows,
                          const ConversionSettings& settings, const RunOptions& options,
                          const GuiRunHost::Callbacks& callbacks) {
  // Text recognition's languages are checked before anything is made: a
  // missing one is named with the package that provides it.
  if (!settings.ocrLanguages.empty()) {
    if (const std::string problem = LanguageProblem(settings.ocrLanguages); !problem.empty()) {
      QMessageBox::warning(owner, RunCaption(), CauseText(problem), QMessageBox::Ok);
      RunResult refused;
      refused.outcome = RunOutcome::Refused;
      refused.error = problem;
      return refused;
    }
  }
  CProgressDlg dialog(owner);
  dialog.RevealAfter(kProgressRevealMs);
  dialog.SetProgress(0, static_cast<int>(rows.size()), 0);
  if (!rows.empty()) dialog.SetFile(FromPath(rows.front()));
  // Moves the rows away, so their count and first path are read above.
  GuiRunHost host(std::move(rows), callbacks, &dialog);
  host.SetAskOnceForExistingOutputs(settings.outputType == OutputType::PerImage);
  QObject::connect(&dialog, &CProgressDlg::cancelled, &host, &GuiRunHost::Cancel);

  RunResult result;
  std::string failure;
  // The worker reads its own copy, so nothing the event loop runs meanwhile can change these
  // settings under it.
  const ConversionSettings runSettings = settings;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // An exception leaving the thread's function would end the process; its text is carried over
    // in failure instead.
    try {
      ConversionRun run(host, runSettings, options);
      result = run.OnConvert();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unexpected failure";
    }
  }));
  // Queued, so a run that ends before exec() starts still closes the dialog: the call waits for
  // the loop. Updates the worker posted earlier are delivered first.
  QObject::connect(worker.get(), &QThread::finished, &dialog, &CProgressDlg::Finish,
                   Qt::QueuedConnection);

  if (owner) owner->setCursor(Qt::WaitCursor);
  worker->start();
  // The dialog's loop serves the worker's questions and ends only when the
  // worker has finished, so nothing the worker uses goes away under it.
  dialog.exec();
  // The finished signal comes slightly before the thread has really ended; after this join,
  // result, failure and the host's records can be read without locking.
  worker->wait();
  if (owner) owner->unsetCursor();

  // An exception left result unassigned, so the outcome is filled in here and the Failed branch
  // below also marks this run's rows.
  if (!failure.empty()) {
    result.outcome = RunOutcome::Failed;
    result.error = failure;
    QMessageBox::warning(owner, RunCaption(), CauseText(failure), QMessageBox::Ok);
  }
  if (result.outcome == RunOutcome::Cancelled) {
    TellCancelled(owner, host, settings, result);
  } else if (result.outcome == RunOutcome::Failed) {
    // The failure has been told; the rows it left without a PDF say so,
    // with the failure as their tooltip.
    MarkRowsWithoutPdf(host, settings.outputType,
                       QCoreApplication::translate("RunMessages", messages::kStatusNotWritten),
                       host.failureText().isEmpty() ? CauseText(result.error) : host.failureText());
  } else if (result.outcome == RunOutcome::Completed) {
    // A run without a closing question (no page could be written) still
    // tells why its rows failed.
    host.TellFailures(owner);
  }
  return result;
}

}  // namespace tessaly::ui
