// The run's host on a terminal: status lines on stdout, questions,
// notices, a progress bar and the summary on stderr.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/conversion_run.h"
#include "engine/run_host.h"

namespace tessaly::cli {

class CliHost final : public RunHost {
 public:
  CliHost(std::vector<std::string> rows, OverwriteAnswer overwrite, bool open, bool quiet);

  int RowCount() const override { return static_cast<int>(rows_.size()); }
  std::string RowPath(int row) const override { return rows_.at(static_cast<size_t>(row)); }
  void SetRowStatus(int row, RowStatus status) override;
  bool Ask(const RunQuestion& question) override;
  void Notify(const RunNotice& notice) override;
  void ShowOutput(const std::string& folder) override;
  void OnProgress(const RunProgress& progress) override;
  bool IsCancelled() override;

  // Prints the summary (unless quiet) and returns the exit status.
  int Finish(const ConversionSettings& settings, const RunResult& result);

 private:
  void ClearBar();
  void Message(const std::string& text);

  std::vector<std::string> rows_;
  OverwriteAnswer overwrite_;
  bool open_;
  bool quiet_;
  bool bar_;
  bool barShown_ = false;
  int stdoutError_ = 0;  // errno of a failed write to standard output
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// 0 every row converted; 1 rows (or frames) could not be converted, the
// output is written; 3 the run failed, was refused, declined or cancelled
// (a stop signal instead gives 128 + its number: see cli/signals.h).
int ExitStatus(const RunResult& result);

// Passwords for --encrypt: file, else environment, else a prompt without
// echo on a terminal, else empty. Throws UsageError for an unreadable file.
void ResolvePasswords(CliConfig& config);

// Shows a folder with xdg-open (no shell, output discarded). Returns false,
// with the reason, when it could not be started.
bool OpenFolder(const std::string& folder, std::string& why);

}  // namespace tessaly::cli
