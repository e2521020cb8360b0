// The run's host on a terminal: status lines on stdout, questions,
// notices, a progress bar and the summary on stderr.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/held_rows.h"
#include "cli/language.h"
#include "cli/options.h"
#include "engine/run/conversion_run.h"
#include "engine/run/path_list.h"
#include "engine/run/run_host.h"

namespace tessaly::cli {

// How the host shows what it reports, beyond the plain defaults.
struct Presentation {
  // One JSON object a line on stdout (rows, then a summary).
  bool json = false;
  // The status lines go to stderr (stdout carries the PDF, -o -).
  bool statusOnStderr = false;
  // The row of the image "-", read from a private copy but called "-" in
  // the status lines; -1: none.
  int stdinRow = -1;
  // A private file standing for the output (-o -), and how to call it.
  std::string outputAlias;
  std::string outputAliasName;
  // Single-file runs: the PDF every page goes into (JSON rows name it).
  std::string singleOutput;
  // The flags given (CliConfig::given), to name a refused setting's flag.
  std::set<std::string> given;
  // The language of the status lines.
  CliLanguage language = CliLanguage::English;
};

// Each row's line (or JSON object) tells what became of its pages, so it
// is printed once that is settled: a row that could not be loaded at once;
// a row of a separate-files run once its last frame is dealt with (its
// files are then complete); the rows of a single-file run when the run
// ends, since their pages reach a file only when the document does. After
// a run that failed or was cancelled, a row whose pages did not reach a
// file on disk reads "Not written" ("未写入" in Chinese, "not written" in
// JSON, with the run's cause).
// Lines keep the list order.
class CliHost final : public RunHost {
 public:
  // `rows` point to the paths, which must outlive the host and its run (a
  // process's arguments); they are read in place.
  CliHost(std::vector<const char*> rows, OverwriteAnswer overwrite, bool open, bool quiet,
          Presentation presentation = {});

  int RowCount() const override { return static_cast<int>(rows_->size()); }
  std::string RowPath(int row) const override { return rows_->at(static_cast<size_t>(row)); }
  std::shared_ptr<const PathList> SharedRows() const override { return rows_; }
  void SetRowStatus(int row, RowStatus status) override;
  void SetRowStatusWithCause(int row, RowStatus status, const std::string& cause) override;
  bool Ask(const RunQuestion& question) override;
  void Notify(const RunNotice& notice) override;
  void ShowOutput(const std::string& folder) override;
  void OnProgress(const RunProgress& progress) override;
  bool IsCancelled() override;

  // Prints the rows still held, the summary (unless quiet) and returns the
  // exit status.
  int Finish(const ConversionSettings& settings, const RunResult& result);

  // A message on stderr ("tessaly-cli: " + text), clearing the bar first.
  // Control characters in it are shown escaped.
  void Message(const std::string& text);

 private:
  // What a row's line says.
  using Verdict = RowVerdict;
  // A file written for a row and its pages.
  struct Output {
    std::string path;
    int pages = 0;
  };
  // A row reported, its line not printed yet. A cause or files, which few
  // rows of a single-file run have, are kept beside it (details_).
  using HeldRow = HeldRows::Row;
  struct Details {
    std::string cause;
    std::vector<Output> outputs;  // separate files: the files written for it
  };
  const std::string& CauseOf(const HeldRow& row) const;
  const std::vector<Output>& OutputsOf(const HeldRow& row) const;
  void SetCause(const HeldRow& row, const std::string& cause);

  void ClearBar();
  // Flushes standard output and notes a failed write (the run then stops).
  void CheckStdout();
  // Notes a standard output nobody reads any more (a closed pipe), before
  // anything is written to it.
  void ProbeStdout();
  // The name a row goes by in what is printed.
  std::string RowName(int row) const;
  // `text` with the private output file called by its alias.
  std::string Shown(const std::string& text) const;
  bool SingleFile() const { return !presentation_.singleOutput.empty(); }
  // Prints the rows at the front that are settled.
  void EmitSettled();
  void Emit(const HeldRow& row, Verdict verdict, const std::string& cause,
            const std::vector<Output>& outputs);
  // `,"outputs":[...]` and, when a name is not UTF-8, `,"outputsHex":[...]`.
  std::string JsonOutputs(const std::vector<std::string>& outputs) const;

  Presentation presentation_;
  HeldRows held_;                   // reported, not printed yet
  std::map<int, Details> details_;  // of held rows, by row: those with a cause or files
  int pagesSeen_ = 0;
  // What the printed rows said, for the summary: counts, and the files a
  // converted row named, re-checked on disk then (the single-file run's
  // PDF once for all its rows).
  int printedFailed_ = 0;
  int printedNotWritten_ = 0;
  int printedConverted_ = 0;   // converted, naming no file
  int printedIntoSingle_ = 0;  // converted into the single-file run's PDF
  std::vector<std::vector<std::string>> printedOutputs_;  // converted, naming their files
  std::vector<Output> written_;                           // separate files: every file written
  // Outputs written under a numbered name: the name asked for, the name got.
  std::vector<std::pair<std::string, std::string>> renamed_;
  std::vector<std::string> warnings_;  // characters no font has, as told on stderr

  std::shared_ptr<const PathList> rows_;  // the run reads them too
  OverwriteAnswer overwrite_;
  bool open_;
  bool quiet_;
  bool bar_;
  bool barShown_ = false;
  int stdoutError_ = 0;  // errno of a failed write to standard output
  int nonPdfKept_ = 0;   // existing files not PDFs that --overwrite left alone
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

inline constexpr int kExitCancelled = 130;

// 0 every row converted; 1 rows (or frames) could not be converted, or an
// output got no page and was not written; 2 a setting made the run refuse
// to start; 3 the run failed, was refused or declined; 130 cancelled. (CliHost::Finish turns a run
// stopped by a signal into 128 + its number, see cli/signals.h, and one stopped by a closed
// standard output into 3.)
int ExitStatus(const RunResult& result);

inline constexpr const char* kUserPasswordVariable = "TESSALY_USER_PASSWORD";
inline constexpr const char* kOwnerPasswordVariable = "TESSALY_OWNER_PASSWORD";
// A password file holds the password alone.
inline constexpr size_t kMaxPasswordFileBytes = 1024;
// RC4 (40 and 128 bits) reads only this much of a password.
inline constexpr size_t kRc4PasswordBytes = 32;

// Takes the password variables out of the environment (wiped in place), so
// that no child inherits them; with --encrypt their values are kept in
// `config` for ResolvePasswords. Call before anything is started. Returns
// a warning when a variable is set without --encrypt: the PDF is then not
// protected.
std::vector<std::string> ScrubPasswordEnvironment(CliConfig& config);

// Passwords for --encrypt (nothing without it): file (1 KiB at most, every
// trailing CR and LF removed), else the environment (as taken by
// ScrubPasswordEnvironment), else a prompt without echo on a terminal,
// asked twice, else empty. Throws UsageError for an unreadable or too long
// file or two different answers. Returns warnings (a password RC4 cuts
// short, both passwords empty).
std::vector<std::string> ResolvePasswords(CliConfig& config);

// Overwrites the string's whole buffer, then empties it.
void WipeString(std::string& s);

// Shows a folder with xdg-open (no shell, output discarded). Returns false,
// with the reason, when it could not be started.
bool OpenFolder(const std::string& folder, std::string& why);

}  // namespace tessaly::cli
