// tessaly-cli: parses the command line into the settings record and the
// run options, runs the conversion with a terminal host, and maps the
// result to an exit status.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "cli/cli_host.h"
#include "cli/options.h"
#include "cli/signals.h"
#include "engine/conversion_run.h"
#include "engine/version.h"
#include "settings/page_size_catalog.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

// SOURCE_DATE_EPOCH (reproducible output): a fixed creation date and ID.
std::string FixedCreationDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return {};
  char* end = nullptr;
  long long v = std::strtoll(epoch, &end, 10);
  if (*end != '\0' || v < 0) return {};
  std::time_t t = static_cast<std::time_t>(v);
  std::tm tm {};
  if (!gmtime_r(&t, &tm)) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

int Run(int argc, char** argv) {
  using namespace tessaly;
  using namespace tessaly::cli;
  CliConfig config;
  try {
    config = ParseCommandLine(argc, argv);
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
      std::vector<std::string> rows = PageSizeListRows(catalog);
      for (size_t i = 0; i < rows.size(); ++i) std::printf("%zu\t%s\n", i, rows[i].c_str());
      return 0;
    }
    if (!config.pageSize.empty()) {
      PageSizeCatalog catalog;
      ResolvePageSizeArgument(config, catalog);
    }
    InstallSignalHandlers();
    ResolvePasswords(config);
    if (const int sig = StopSignal()) return 128 + sig;  // interrupted at a prompt
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessaly-cli: %s\nRun tessaly-cli --help for the options.\n", e.what());
    return kExitUsage;
  }

  SortImages(config.images, config.sort);
  config.run.output.fixedCreationDate = FixedCreationDate();
  CliHost host(config.images, config.overwrite, config.open, config.quiet);
  ConversionRun run(host, config.settings, config.run);
  RunResult result = run.OnConvert();
  const int status = host.Finish(config.settings, result);
  // Stopped by a signal: 128 + its number, as a shell reports a process it
  // ended (130 for Ctrl-C). A signal after the output was written changes
  // nothing.
  const int sig = StopSignal();
  if (sig != 0 && result.outcome != RunOutcome::Completed) return 128 + sig;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly-cli: error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tessaly-cli: error: unexpected failure\n");
  }
  return kExitFailed;
}
