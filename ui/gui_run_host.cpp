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
#include "engine/run/messages.h"
#include "ui/base/dialog_units.h"

namespace tessaly::ui {

namespace {

// The run's fixed texts (engine/run/messages.h) for the translation catalogue;
// lupdate does not read engine/, so they are marked here and kept equal to
// the engine's.
[[maybe_unused]] constexpr const char* kRunTexts[] = {
    QT_TRANSLATE_NOOP("RunMessages", "成功"),
    QT_TRANSLATE_NOOP("RunMessages", "载入文件失败"),
    QT_TRANSLATE_NOOP("RunMessages", "File %s exists, overwrite?"),
    QT_TRANSLATE_NOOP("RunMessages", "File %s cannot be overwritten."),
    QT_TRANSLATE_NOOP("RunMessages", "打开输出文件夹."),
    QT_TRANSLATE_NOOP("RunMessages", "Open the output folder."),
    QT_TRANSLATE_NOOP("RunMessages", "使用图像大小"),
    QT_TRANSLATE_NOOP("RunMessages", "未写入"),
};
static_assert(std::string_view(kRunTexts[0]) == messages::kStatusSuccess);
static_assert(std::string_view(kRunTexts[1]) == messages::kStatusLoadFailed);
static_assert(std::string_view(kRunTexts[2]) == messages::kOverwriteQuestion);
static_assert(std::string_view(kRunTexts[3]) == messages::kCannotOverwrite);
static_assert(std::string_view(kRunTexts[4]) == messages::kOpenOutputSingle);
static_assert(std::string_view(kRunTexts[5]) == messages::kOpenOutputSeparate);
static_assert(std::string_view(kRunTexts[6]) == messages::kPageSizeFromImage);
static_assert(std::string_view(kRunTexts[7]) == messages::kStatusNotWritten);

// A frame a JPEG cannot hold, written without loss (NoticeKind::FrameNotJpeg):
// %1 the image, %2 x %3 its size in pixels; %1 of the second text the
// image, %2 the frame. The engine's wording is messages::kFrameNotJpeg.
constexpr const char* kFrameNotJpegText = QT_TRANSLATE_NOOP(
    "RunMessages", "%1 为 %2 x %3 像素，超出 JPEG 所能容纳的大小（每边 65500 像素）：该页以无损方式保存图像。");
constexpr const char* kImageFrameText = QT_TRANSLATE_NOOP("RunMessages", "%1 第 %2 帧");

// A character of a stamp that no installed font has (NoticeKind::CharacterMissing):
// %1 the character's code ("U+13000"), %2 the stamp.
constexpr const char* kCharacterMissingText =
    QT_TRANSLATE_NOOP("RunMessages", "没有已安装的字体含有 %1：%2中略去了它。");
constexpr const char* kStampNames[] = {QT_TRANSLATE_NOOP("RunMessages", "页眉"),
                                       QT_TRANSLATE_NOOP("RunMessages", "页脚"),
                                       QT_TRANSLATE_NOOP("RunMessages", "水印")};

// Texts of the window's own for the run's events that the command line
// words in English (engine/messages.h).
[[maybe_unused]] constexpr const char* kWindowRunTexts[] = {
    QT_TRANSLATE_NOOP("RunMessages", "%1 不是 PDF 文件。要替换它吗？"),
    QT_TRANSLATE_NOOP("RunMessages", "%1 是 %2 图片，不是 PDF 文件。要替换它吗？"),
    QT_TRANSLATE_NOOP("RunMessages",
                      "%1 是要转换的图像 %2（第 %3 行），不会被替换。请另选输出文件。"),
    QT_TRANSLATE_NOOP("RunMessages", "%1 是要转换的图像（第 %2 行），不会被替换。请另选输出文件。"),
    QT_TRANSLATE_NOOP("RunMessages", "无法开始转换：%1"),
    QT_TRANSLATE_NOOP("RunMessages", "DPI 必须大于 0 且不超过 %1。"),
    QT_TRANSLATE_NOOP("RunMessages", "%1页边空白必须在 0 到 %2 毫米之间。"),
    QT_TRANSLATE_NOOP("RunMessages", "顶部"),
    QT_TRANSLATE_NOOP("RunMessages", "底部"),
    QT_TRANSLATE_NOOP("RunMessages", "左边"),
    QT_TRANSLATE_NOOP("RunMessages", "右边"),
    QT_TRANSLATE_NOOP("RunMessages", "左右页边空白没有在页面上留下可打印的宽度。"),
    QT_TRANSLATE_NOOP("RunMessages", "上下页边空白没有在页面上留下可打印的高度。"),
    QT_TRANSLATE_NOOP("RunMessages",
                      "页面大于 PDF 阅读器能显示的尺寸（每边 %1 个单位）：请降低 DPI 或页边空白。"),
};

QString RunText(const char* text) { return QCoreApplication::translate("RunMessages", text); }

QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The text with its first "%s" replaced by the path (a path may hold '%').
QString WithPath(const char* text, const std::string& path) {
  QString s = QCoreApplication::translate("RunMessages", text);
  const qsizetype at = s.indexOf(QLatin1String("%s"));
  if (at >= 0) s.replace(at, 2, FromPath(path));
  return s;
}

}  // namespace

QString RunQuestionText(const RunQuestion& question) {
  switch (question.kind) {
    case QuestionKind::Overwrite:
      return WithPath(messages::kOverwriteQuestion, question.path);
    case QuestionKind::ReplaceNonPdf:
      if (question.contentFormat.empty()) {
        return RunText("%1 不是 PDF 文件。要替换它吗？").arg(FromPath(question.path));
      }
      return RunText("%1 是 %2 图片，不是 PDF 文件。要替换它吗？")
          .arg(FromPath(question.path), QString::fromStdString(question.contentFormat));
    case QuestionKind::OpenOutputSingle:
      return QCoreApplication::translate("RunMessages", messages::kOpenOutputSingle);
    case QuestionKind::OpenOutputSeparate:
      return QCoreApplication::translate("RunMessages", messages::kOpenOutputSeparate);
  }
  return {};
}

namespace {

// A setting the run refused, in the words of the settings dialog.
QString SettingsRefusedText(const RunNotice& notice) {
  const std::string& field = notice.setting;
  QString why;
  switch (notice.problem) {
    case SettingsProblem::OutOfRange:
      if (field == "dpi") {
        why = RunText("DPI 必须大于 0 且不超过 %1。").arg(kMaxDpi);
      } else {
        const char* side = field == "marginTopMm"      ? "顶部"
                           : field == "marginBottomMm" ? "底部"
                           : field == "marginLeftMm"   ? "左边"
                                                       : "右边";
        why = RunText("%1页边空白必须在 0 到 %2 毫米之间。").arg(RunText(side)).arg(kMaxMarginMm);
      }
      break;
    case SettingsProblem::NoPrintableArea:
      why = field == "marginTopMm" ? RunText("上下页边空白没有在页面上留下可打印的高度。")
                                   : RunText("左右页边空白没有在页面上留下可打印的宽度。");
      break;
    case SettingsProblem::PageTooLarge:
      why = RunText("页面大于 PDF 阅读器能显示的尺寸（每边 %1 个单位）：请降低 DPI 或页边空白。")
                .arg(kMaxPageSide * kMaxUserUnit, 0, 'f', 0);
      break;
    case SettingsProblem::Other:
      why = QString::fromStdString(notice.cause);
      break;
  }
  return RunText("无法开始转换：%1").arg(why);
}

}  // namespace

QString RunNoticeText(const RunNotice& notice) {
  if (notice.kind == NoticeKind::CharacterMissing) {
    const char* stamp = notice.stamp == "footer"      ? kStampNames[1]
                        : notice.stamp == "watermark" ? kStampNames[2]
                                                      : kStampNames[0];
    return QCoreApplication::translate("RunMessages", kCharacterMissingText)
        .arg(QString::fromStdString(messages::CodePointName(notice.character)),
             QCoreApplication::translate("RunMessages", stamp));
  }
  if (notice.kind == NoticeKind::FrameNotJpeg) {
    QString image = FromPath(notice.path);
    if (notice.frame > 0) {
      image = QCoreApplication::translate("RunMessages", kImageFrameText)
                  .arg(image, QString::number(notice.frame));
    }
    return QCoreApplication::translate("RunMessages", kFrameNotJpegText)
        .arg(image, QString::number(notice.width), QString::number(notice.height));
  }
  if (notice.kind == NoticeKind::SettingsRefused) return SettingsRefusedText(notice);
  if (notice.kind == NoticeKind::OutputIsInput) {
    if (notice.path == notice.input) {
      return RunText("%1 是要转换的图像（第 %2 行），不会被替换。请另选输出文件。")
          .arg(FromPath(notice.path))
          .arg(notice.row + 1);
    }
    return RunText("%1 是要转换的图像 %2（第 %3 行），不会被替换。请另选输出文件。")
        .arg(FromPath(notice.path), FromPath(notice.input))
        .arg(notice.row + 1);
  }
  if (notice.kind == NoticeKind::CannotOverwrite) {
    QString text = WithPath(messages::kCannotOverwrite, notice.path);
    if (!notice.cause.empty()) text += QLatin1Char('\n') + QString::fromStdString(notice.cause);
    return text;
  }
  if (notice.kind == NoticeKind::OutputRenamed) {
    const char* text =
        notice.renameCause == RenameCause::AppearedMeanwhile
            ? QT_TRANSLATE_NOOP("RunMessages", "文件 %1 在转换期间出现，未被替换；输出已写入 %2。")
            : QT_TRANSLATE_NOOP("RunMessages", "文件 %1 已在本次转换中写入；输出已写入 %2。");
    return QCoreApplication::translate("RunMessages", text)
        .arg(FromPath(notice.requestedPath), FromPath(notice.path));
  }
  return QString::fromStdString(messages::NoticeText(notice));
}

QString RunNoticeCaption(const RunNotice& notice) {
  if (notice.kind == NoticeKind::CannotOverwrite) return QStringLiteral("Tessaly");
  return QString::fromLatin1(messages::kCaption);
}

QString RowStatusText(RowStatus status) {
  return QCoreApplication::translate("RunMessages", messages::StatusText(status));
}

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
  file_->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, file_->width()));
  file_->setToolTip(path);
}

void CProgressDlg::SetProgress(int framesDone, int framesExpected, int pagesWritten) {
  const int total = qMax(framesExpected, framesDone);
  bar_->setRange(0, qMax(total, 1));
  bar_->setValue(framesDone);
  const PageCount pages = ProgressPages(pagesWritten, framesDone, total);
  if (!cancelRequested_) count_->setText(tr("已完成 %1 / %2 页").arg(pages.done).arg(pages.total));
}

void CProgressDlg::RevealAfter(int ms) {
  setWindowOpacity(0.0);
  QTimer::singleShot(ms, this, [this] { setWindowOpacity(1.0); });
}

void CProgressDlg::Finish() {
  finished_ = true;
  done(QDialog::Accepted);
}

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

void GuiRunHost::OnUiAndWait(const std::function<void()>& f) {
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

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

void GuiRunHost::PostRowStatus(int row, RowStatus status, const std::string& cause) {
  const QString path = FromPath(RowPath(row));
  const QString tip = QString::fromStdString(cause);
  if (row >= 0 && row < RowCount()) {
    reach_[static_cast<size_t>(row)] = status == RowStatus::Success ? RowReach::Converting : RowReach::Failed;
    if (status == RowStatus::LoadFailed) failures_.push_back({path, tip});
  }
  OnUiLater([this, row, status, path, tip] {
    if (dialog_) dialog_->SetFile(path);
    if (callbacks_.rowStatus) callbacks_.rowStatus(row, status, tip);
  });
}

void GuiRunHost::TellFailures(QWidget* parent) {
  if (failuresTold_ || (failures_.empty() && stampWarnings_.empty())) return;
  failuresTold_ = true;
  QStringList parts;
  if (!failures_.empty()) parts << FailedRowsMessage(failures_, RowCount());
  if (!stampWarnings_.empty()) parts << stampWarnings_.join(QLatin1Char('\n'));
  const QString text = parts.join(QStringLiteral("\n\n"));
  OnUiAndWait([&] {
    QMessageBox::warning(parent, QString::fromLatin1(messages::kCaption), text, QMessageBox::Ok);
  });
}

bool GuiRunHost::Ask(const RunQuestion& question) {
  // The rows that failed are told before the closing question.
  if (question.kind != QuestionKind::Overwrite) TellFailures(dialog_);
  bool yes = false;
  OnUiAndWait([&] {
    // Replacing a file that is no PDF is never the default answer.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        dialog_, QString::fromLatin1(messages::kCaption), RunQuestionText(question),
        QMessageBox::Yes | QMessageBox::No,
        question.kind == QuestionKind::ReplaceNonPdf ? QMessageBox::No : QMessageBox::Yes);
    yes = answer == QMessageBox::Yes;
  });
  return yes;
}

void GuiRunHost::Notify(const RunNotice& notice) {
  if (notice.kind == NoticeKind::CharacterMissing) {
    // Told with the end-of-run summary, not one box a character mid-run.
    stampWarnings_ << RunNoticeText(notice);
    return;
  }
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
      QMessageBox::warning(dialog_, RunNoticeCaption(notice), RunNoticeText(notice), QMessageBox::Ok);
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
  if (progress.row >= 0 && progress.row < RowCount() && progress.frame + 1 >= progress.frameCount) {
    RowReach& reach = reach_[static_cast<size_t>(progress.row)];
    if (reach == RowReach::Converting) reach = RowReach::Done;
  }
  OnUiLater([this, progress] {
    if (dialog_) {
      dialog_->SetProgress(progress.framesDone, progress.framesExpected, progress.pagesWritten);
    }
  });
}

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
  const QString folder = FromPath(FolderOf(type == kOutputPerImage ? settings.outputPath + "x"
                                                                   : settings.outputPath));
  // A cancelled run writes nothing under the output name: a file there now
  // was there before.
  const bool kept = type != kOutputPerImage && !output.isEmpty() && QFileInfo::exists(output);
  QMessageBox::information(
      owner, QString::fromLatin1(messages::kCaption),
      CancelMessage(type, static_cast<int>(result.outputs.size()), folder, kept), QMessageBox::Ok);
}

}  // namespace

// Runs shorter than this show no progress dialog.
constexpr int kProgressRevealMs = 400;

RunResult RunWithProgress(QWidget* owner, std::vector<std::string> rows,
                          const ConversionSettings& settings, const RunOptions& options,
                          const GuiRunHost::Callbacks& callbacks) {
  CProgressDlg dialog(owner);
  dialog.RevealAfter(kProgressRevealMs);
  dialog.SetProgress(0, static_cast<int>(rows.size()), 0);
  if (!rows.empty()) dialog.SetFile(FromPath(rows.front()));
  GuiRunHost host(std::move(rows), callbacks, &dialog);
  QObject::connect(&dialog, &CProgressDlg::cancelled, &host, &GuiRunHost::Cancel);

  RunResult result;
  std::string failure;
  const ConversionSettings runSettings = settings;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      ConversionRun run(host, runSettings, options);
      result = run.OnConvert();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unexpected failure";
    }
  }));
  QObject::connect(worker.get(), &QThread::finished, &dialog, &CProgressDlg::Finish,
                   Qt::QueuedConnection);

  if (owner) owner->setCursor(Qt::WaitCursor);
  worker->start();
  // The dialog's loop serves the worker's questions and ends only when the
  // worker has finished, so nothing the worker uses goes away under it.
  dialog.exec();
  worker->wait();
  if (owner) owner->unsetCursor();

  if (!failure.empty()) {
    result.outcome = RunOutcome::Failed;
    result.error = failure;
    QMessageBox::warning(owner, QString::fromLatin1(messages::kCaption),
                         QString::fromStdString(failure), QMessageBox::Ok);
  }
  if (result.outcome == RunOutcome::Cancelled) {
    TellCancelled(owner, host, settings, result);
  } else if (result.outcome == RunOutcome::Failed) {
    // The failure has been told; the rows it left without a PDF say so,
    // with the failure as their tooltip.
    MarkRowsWithoutPdf(host, settings.outputType,
                       QCoreApplication::translate("RunMessages", messages::kStatusNotWritten),
                       QString::fromStdString(result.error));
  } else if (result.outcome == RunOutcome::Completed) {
    // A run without a closing question (no page could be written) still
    // tells why its rows failed.
    host.TellFailures(owner);
  }
  return result;
}

}  // namespace tessaly::ui
