// The main window as the host of a conversion run. The run works on a
// worker thread; this host hands its questions, notices and the request to
// show the output to the UI thread and waits there for the answer, posts
// statuses and progress without waiting, and answers the cancel check from
// the progress dialog's Cancel button.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/conversion_run.h"
#include "engine/run/run_host.h"
#include "ui/main_dialog_rules.h"
#include "ui/run_texts.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly::ui {

// The modal progress dialog: the current file, a bar over the frames dealt
// with, the pages written of the pages still reachable, and Cancel. Escape and the close box mean
// Cancel; the dialog closes only when the run has ended.
class CProgressDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CProgressDlg(QWidget* parent);

  void SetFile(const QString& path);
  // Frames dealt with of those expected (the bar) and pages written so far
  // (the count: a frame that gave no page leaves its total).
  void SetProgress(int framesDone, int framesExpected, int pagesWritten);
  // The run has ended: close.
  void Finish();
  // Shows the dialog fully transparent and makes it opaque `ms` later, so
  // a run that ends sooner leaves no flash behind; it is modal all along.
  // Where the window system cannot make a window transparent it simply
  // shows at once.
  void RevealAfter(int ms);
  bool cancelRequested() const { return cancelRequested_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void cancelled();

 public slots:
  void reject() override;  // Cancel, Escape, close box

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* file_ = nullptr;
  QLabel* count_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool finished_ = false;
  bool cancelRequested_ = false;
};

// The answer to "what of the existing outputs?" of a separate-files run.
enum class ExistingOutputs { Unasked, ReplaceAll, SkipAll, AskEach };

// The overwrite question's answer the run's choice gives without asking:
// Yes or No, or nothing when the user is to be asked about this file.
std::optional<bool> OverwriteAnswerFor(ExistingOutputs choice);

class GuiRunHost : public QObject, public RunHost {
  Q_OBJECT
 public:
  struct Callbacks {
    // A row's status with the text its cell's tooltip shows (may be empty).
    std::function<void(int row, RowStatus status, const QString& tooltip)> rowStatus;
    // Show a folder in the file manager.
    std::function<void(const QString& folder)> showFolder;
    // After Cancel or a failure: a row whose "成功" no longer tells the
    // truth (no PDF holds it) gets this status ("已取消", "未写入") and
    // tooltip (why; empty after Cancel).
    std::function<void(int row, const QString& status, const QString& tooltip)> rowWithoutPdf;
    // The pages a row's file gives (its frames), once the run has dealt
    // with its last frame.
    std::function<void(int row, int pages)> rowPages;
  };

  // Lives on the UI thread; `dialog` parents the message boxes.
  GuiRunHost(std::vector<std::string> rows, Callbacks callbacks, CProgressDlg* dialog);

  int RowCount() const override;
  std::string RowPath(int row) const override;
  void SetRowStatus(int row, RowStatus status) override;
  void SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) override;
  bool Ask(const RunQuestion& question) override;
  void Notify(const RunNotice& notice) override;
  void ShowOutput(const std::string& folder) override;
  void OnProgress(const RunProgress& progress) override;
  bool IsCancelled() override;

  void Cancel() { cancelled_.store(true); }

  // Separate files: the first existing output asks once what to do with
  // every existing output of the run (replace all, skip all, or ask for
  // each); set before the run starts.
  void SetAskOnceForExistingOutputs(bool once) { askOnce_ = once; }

  // Once the run has ended (read on the UI thread after the worker is
  // joined): how far it got with each row, and the rows that failed.
  RowReach Reach(int row) const;
  const std::vector<RowFailure>& failures() const { return failures_; }
  const Callbacks& callbacks() const { return callbacks_; }
  // The failure or refusal the run told, as the window showed it (empty
  // when it told none).
  const QString& failureText() const { return failureText_; }
  // Shows the failed rows' message over `parent` once, if any row failed,
  // with the characters the stamps had to leave out (on the UI thread;
  // called from the run's thread or after the run).
  void TellFailures(QWidget* parent);
  // The characters no installed font has, one text each, as the run told them.
  const QStringList& stampWarnings() const { return stampWarnings_; }

 private:
  // The status reaches the row's cell with `cause` as its tooltip (why a
  // file could not be loaded; empty when there is nothing to tell).
  void PostRowStatus(int row, RowStatus status, const std::string& cause);
  void OnUiAndWait(const std::function<void()>& f);
  void OnUiLater(std::function<void()> f);

  std::vector<std::string> rows_;
  Callbacks callbacks_;
  CProgressDlg* dialog_;
  std::atomic<bool> cancelled_{false};
  // Written by the run's thread while it runs.
  std::vector<RowReach> reach_;
  std::vector<RowFailure> failures_;
  QStringList stampWarnings_;
  bool failuresTold_ = false;
  // The last row told that a page of it is stored without loss: an
  // animation's every frame would otherwise ask for OK once each.
  int rowToldNotJpeg_ = -1;
  QString failureText_;
  bool askOnce_ = false;
  ExistingOutputs existingOutputs_ = ExistingOutputs::Unasked;
};

// Runs the conversion of `rows` with `settings` on a worker thread behind a
// modal progress dialog owned by `owner`, with the wait cursor on the owner.
// Text recognition whose language data is missing is refused first, with a
// message naming the language and its package (outcome Refused).
// Returns when the run has ended; every question has been answered on the
// UI thread meanwhile.
RunResult RunWithProgress(QWidget* owner, std::vector<std::string> rows,
                          const ConversionSettings& settings, const RunOptions& options,
                          const GuiRunHost::Callbacks& callbacks);

}  // namespace tessaly::ui
