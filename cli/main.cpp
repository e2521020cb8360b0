// tessaly-cli: parses the command line into the settings record and the
// run options, runs the conversion with a terminal host, and maps the
// result to an exit status.
#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

#include "base/file_util.h"
#include "cli/cli_host.h"
#include "cli/options.h"
#include "cli/signals.h"
#include "cli/text_out.h"
#include "engine/ocr/text_recogniser.h"
#include "engine/pdf/pdf_output.h"
#include "engine/run/conversion_run.h"
#include "engine/run/page_geometry.h"
#include "engine/run/temp_folder.h"
#include "engine/run/version.h"
#include "settings/page_size_catalog.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

// SOURCE_DATE_EPOCH (reproducible output): that moment in UTC, or nothing
// when it is unset or not a count of seconds.
std::optional<std::tm> SourceDateEpoch() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(epoch, &end, 10);
  if (*end != '\0' || v < 0 || errno != 0) return std::nullopt;
  std::time_t t = static_cast<std::time_t>(v);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return std::nullopt;
  return tm;
}

// With SOURCE_DATE_EPOCH: a fixed creation date, stamps that read that
// moment, and document IDs from the content instead of chance.
void MakeReproducible(tessaly::RunOptions& run, std::unique_ptr<tessaly::FixedClock>& clock) {
  const std::optional<std::tm> tm = SourceDateEpoch();
  if (!tm) return;
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &*tm);
  run.output.fixedCreationDate = buf;
  tessaly::LocalTime t;
  t.year = tm->tm_year + 1900;
  t.month = tm->tm_mon + 1;
  t.day = tm->tm_mday;
  t.hour = tm->tm_hour;
  t.minute = tm->tm_min;
  clock = std::make_unique<tessaly::FixedClock>(t);
  run.clock = clock.get();
  run.reproducible = true;
}

void Warn(const std::string& text) {
  std::fprintf(stderr, "tessaly-cli: warning: %s\n", tessaly::cli::Printable(text).c_str());
}

void WarnAboutCatalog(const tessaly::PageSizeCatalog& catalog) {
  if (catalog.fileProblem() != tessaly::CatalogFileProblem::None) {
    Warn(tessaly::CatalogProblemText(catalog.fileProblem(), catalog.filePath()));
  }
}

// Copies everything from `from` to `to`, at most `limit` bytes (one more
// tells the caller the limit was passed). False with errno on failure.
bool CopyFd(int from, int to, unsigned long long limit, unsigned long long& copied) {
  char buf[65536];
  copied = 0;
  for (;;) {
    ssize_t got = read(from, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buf + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
    copied += static_cast<unsigned long long>(got);
    if (copied > limit) return true;
  }
}

// Keeps the process from being dumped (no core file, no ptrace by others)
// while it holds passwords; wipes them and lets it be dumped again after.
class PasswordGuard {
 public:
  explicit PasswordGuard(tessaly::cli::CliConfig& config) : config_(config) {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
  ~PasswordGuard() {
    tessaly::cli::WipeString(config_.settings.userPassword);
    tessaly::cli::WipeString(config_.settings.ownerPassword);
    if (config_.envUserPassword) tessaly::cli::WipeString(*config_.envUserPassword);
    if (config_.envOwnerPassword) tessaly::cli::WipeString(*config_.envOwnerPassword);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  PasswordGuard(const PasswordGuard&) = delete;
  PasswordGuard& operator=(const PasswordGuard&) = delete;

 private:
  tessaly::cli::CliConfig& config_;
};

int Run(int argc, char** argv) {
  using namespace tessaly;
  using namespace tessaly::cli;
  CliConfig config;
  std::optional<PasswordGuard> passwords;
  std::unique_ptr<TempFolder> stdinFolder, stdoutFolder;
  Presentation presentation;
  try {
    config = ParseCommandLine(argc, argv);
    if (config.settings.encrypt) passwords.emplace(config);
    const std::vector<std::string> environmentWarnings = ScrubPasswordEnvironment(config);
    if (config.showHelp) {
      std::fputs(config.helpText.c_str(), stdout);
      return 0;
    }
    if (config.showVersion) {
      std::printf("tessaly-cli %s\n", Version());
      return 0;
    }
    if (config.listPageSizes) {
      PageSizeCatalog catalog;
      WarnAboutCatalog(catalog);
      std::vector<std::string> rows = PageSizeListRows(catalog);
      rows.front() = PageSizeFromImageText(CliLanguageFromEnvironment());
      for (size_t i = 0; i < rows.size(); ++i) {
        std::printf("%zu\t%s\n", i, Printable(rows[i]).c_str());
      }
      return 0;
    }
    if (!config.pageSize.empty()) {
      // A usage error here leaves PageSize.txt as it is (the catalogue is
      // dropped by the exception).
      PageSizeCatalog catalog;
      WarnAboutCatalog(catalog);
      ResolvePageSizeArgument(config, catalog);
    }
    for (const std::string& w : IneffectiveFlagWarnings(config)) Warn(w);
    for (const std::string& w : environmentWarnings) Warn(w);
    InstallSignalHandlers();
    for (const std::string& w : ResolvePasswords(config)) Warn(w);
    if (const int sig = StopSignal()) return 128 + sig;  // interrupted at a prompt
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessaly-cli: %s\nRun tessaly-cli --help for the options.\n",
                 Printable(e.what()).c_str());
    return kExitUsage;
  }

  SortImages(config.images, config.sort);
  presentation.json = config.json;
  presentation.language = CliLanguageFromEnvironment();
  // The image "-": standard input, copied into a private file first (the
  // decoders read files), whose name the run reads from here. The status
  // lines still call it "-".
  std::string stdinCopy;
  for (size_t i = 0; i < config.images.size(); ++i) {
    if (std::strcmp(config.images[i], kStdinImage) != 0) continue;
    if (isatty(STDIN_FILENO)) {
      std::fprintf(stderr,
                   "tessaly-cli: the image - is read from standard input, which is a "
                   "terminal\nRun tessaly-cli --help for the options.\n");
      return kExitUsage;
    }
    stdinFolder = std::make_unique<TempFolder>(config.run.tempRoot);
    stdinCopy = stdinFolder->File("stdin");
    int fd = open(stdinCopy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    unsigned long long copied = 0;
    if (fd < 0 || !CopyFd(STDIN_FILENO, fd, config.run.limits.maxMemoryBytes, copied)) {
      std::fprintf(stderr, "tessaly-cli: error: cannot read the image from standard input: %s\n",
                   std::strerror(errno));
      if (fd >= 0) close(fd);
      return kExitFailed;
    }
    close(fd);
    presentation.stdinRow = static_cast<int>(i);
    config.images[i] = stdinCopy.c_str();
  }
  // -o -: the PDF is written to a private file, then to standard output.
  std::string stdoutCopy;
  if (config.outputToStdout) {
    stdoutFolder = std::make_unique<TempFolder>(config.run.tempRoot);
    stdoutCopy = stdoutFolder->File("output.pdf");
    config.settings.outputPath = stdoutCopy;
    presentation.statusOnStderr = true;
    presentation.outputAlias = stdoutCopy;
    presentation.outputAliasName = "standard output";
  }
  if (config.settings.outputType == OutputType::Merged)
    presentation.singleOutput = config.settings.outputPath;
  presentation.given = config.given;
  // The page setup is checked before anything is made (the run checks the
  // rest, with the page size, before it writes anything).
  try {
    ValidatePageSetup(config.settings);
  } catch (const SettingsError& e) {
    std::fprintf(stderr, "tessaly-cli: error: %s: %s\n",
                 Printable(FlagForSetting(e.setting(), config.given)).c_str(),
                 Printable(e.what()).c_str());
    return kExitUsage;
  }
  // Text recognition's languages are checked before anything is made.
  if (!config.settings.ocrLanguages.empty()) {
    if (const std::string problem = LanguageProblem(config.settings.ocrLanguages);
        !problem.empty()) {
      std::fprintf(stderr, "tessaly-cli: error: --ocr: %s\n", Printable(problem).c_str());
      return kExitUsage;
    }
  }
  // --separate makes its folder when missing (not its parents: a mistyped
  // path should not grow a tree).
  if (config.settings.outputType == OutputType::PerImage) {
    std::string folder = FolderOf(config.settings.outputPath + "x");
    if (mkdir(folder.c_str(), 0777) == 0 && !config.quiet) {
      std::fprintf(stderr, "tessaly-cli: created the output folder %s\n",
                   Printable(folder).c_str());
    }
  }

  std::unique_ptr<FixedClock> fixedClock;
  MakeReproducible(config.run, fixedClock);
  CliHost host(std::move(config.images), config.overwrite, config.open, config.quiet, presentation);
  ConversionRun run(host, config.settings, config.run);
  RunResult result = run.OnConvert();
  passwords.reset();
  if (config.outputToStdout && !result.outputs.empty()) {
    int fd = open(result.outputs.front().c_str(), O_RDONLY | O_CLOEXEC);
    unsigned long long copied = 0;
    if (fd < 0 || !CopyFd(fd, STDOUT_FILENO, ~0ull, copied)) {
      // The pages did not reach their reader: the run failed after all.
      result.outcome = RunOutcome::Failed;
      result.error =
          std::string("cannot write the PDF to standard output: ") + std::strerror(errno);
      result.outputs.clear();
      host.Message("error: " + result.error);
    }
    if (fd >= 0) close(fd);
  }
  return host.Finish(config.settings, result);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int status = Run(argc, argv);
    // At exit the libraries' destructors bring about a megabyte of their
    // code into memory. What the run freed goes back to the system first,
    // so that this comes on top of what is still held, not on top of
    // everything the run ever held (it would be the process's peak).
    malloc_trim(0);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly-cli: error: %s\n", tessaly::cli::Printable(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "tessaly-cli: error: unexpected failure\n");
  }
  return kExitFailed;
}
