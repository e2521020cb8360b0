// The command line of tessaly-cli: every ConversionSettings field has a
// flag, declared once in a table that also makes the help text (with the
// record's defaults). Parsing fills the record and the run options; nothing
// else decides a conversion.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "settings/conversion_settings.h"

namespace tessaly {
class PageSizeCatalog;
}

namespace tessaly::cli {

// A command line that cannot be carried out; the message names the flag.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class OverwriteAnswer { Ask, Yes, No };
enum class SortOrder { None, Name, Natural };

struct CliConfig {
  ConversionSettings settings;
  RunOptions run;
  std::vector<std::string> images;
  OverwriteAnswer overwrite = OverwriteAnswer::Ask;
  SortOrder sort = SortOrder::None;
  bool open = false;
  bool quiet = false;
  bool listPageSizes = false;
  bool showVersion = false;
  bool showHelp = false;
  std::string helpText;
  // --page-size as given (resolved against the catalogue by ResolvePageSizeArgument).
  std::string pageSize;
  // Password files ("-" = standard input); empty when not given.
  std::string userPasswordFile;
  std::string ownerPasswordFile;
};

// Parses argv. Throws UsageError. --help and --version only set their flags.
CliConfig ParseCommandLine(int argc, const char* const* argv);

// --page-size: a row number of the page-size list, or a catalogue name in
// any letter case (the first entry of that name, as the run's lookup finds
// it). Sets pageSizeIndex and the row text. Throws UsageError.
void ResolvePageSizeArgument(CliConfig& config, const PageSizeCatalog& catalog);

// The flag that sets a ConversionSettings field ("marginLeftMm" gives
// "--margin-left"); the field name itself when no flag sets it alone.
std::string FlagForSetting(const std::string& field);

// A number in the C locale, the whole text; throws UsageError naming `flag`.
double ParseNumber(const std::string& flag, const std::string& text);
int ParseInt(const std::string& flag, const std::string& text, int min, int max);

// Orders `paths` as --sort asks (stable).
void SortImages(std::vector<std::string>& paths, SortOrder order);
// Natural order: runs of digits compare by value, other text without regard
// to ASCII letter case; ties fall back to plain byte order.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tessaly::cli
