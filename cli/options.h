// The command line of tessaly-cli: every ConversionSettings field has a
// flag, declared once in a table that also makes the help text (with the
// record's defaults). Parsing fills the record and the run options; nothing
// else decides a conversion.
#pragma once

#include <functional>
#include <list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/natural_order.h"
#include "engine/run/conversion_run.h"
#include "settings/conversion_settings.h"

namespace CLI {
class App;
}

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
  // The images in the order given: the strings of the argv parsed, read in
  // place (a process's arguments live as long as it does), or of
  // `madeImages`; never copied.
  std::vector<const char*> images;
  // Images no argument holds whole ("-y5" is the flag -y and the image "-5").
  std::list<std::string> madeImages;
  OverwriteAnswer overwrite = OverwriteAnswer::Ask;
  SortOrder sort = SortOrder::None;
  bool open = false;
  bool quiet = false;
  bool listPageSizes = false;
  bool showVersion = false;
  bool showHelp = false;
  std::string helpText;  // with --help
  // --page-size as given (resolved against the catalogue by ResolvePageSizeArgument).
  std::string pageSize;
  // Password files ("-" = standard input); empty when not given.
  std::string userPasswordFile;
  std::string ownerPasswordFile;
  // One JSON object a line on stdout instead of the status lines.
  bool json = false;
  // -o -: the PDF goes to standard output (single-file mode).
  bool outputToStdout = false;
  // TESSALY_USER_PASSWORD / TESSALY_OWNER_PASSWORD as taken from the
  // environment (with --encrypt only).
  std::optional<std::string> envUserPassword;
  std::optional<std::string> envOwnerPassword;
  // Every flag given, by its long name ("--scale-factor").
  std::set<std::string> given;
};

// The image "-": one image read from standard input.
inline constexpr const char* kStdinImage = "-";

// Parses argv, whose strings the result's images point to. Throws
// UsageError. --help and --version only set their flags.
CliConfig ParseCommandLine(int argc, const char* const* argv);

// How the images are read from argv: taken out before the option parser
// reads the rest (SplitImageArguments, what ParseCommandLine does), or the
// whole of argv handed to the parser, each image then copied into
// `madeImages` (what the first must agree with, fuzz/fuzz_cli_arguments).
// `parsed`, when given, is called once the parser has read argv, before
// any value is taken: the parser with its options' results, and the images
// in the order given.
enum class ImageReading { InPlace, WholeArgv };
using ParsedArguments =
    std::function<void(const CLI::App& parser, const std::vector<const char*>& images)>;
CliConfig ParseCommandLine(int argc, const char* const* argv, ImageReading reading,
                           const ParsedArguments& parsed = {});

// --page-size: a row number of the page-size list, a catalogue name in any
// letter case (the first entry of that name, as the run's lookup finds it),
// or a size of one's own "WxH" with mm (the default), cm, in or pt
// ("210x297mm", "8.5x11in"). Sets pageSizeIndex and the row text, or the
// run's custom size. Throws UsageError.
void ResolvePageSizeArgument(CliConfig& config, const PageSizeCatalog& catalog);

// "WxH[mm|cm|in|pt]" in millimetres; false when `text` is not of that form.
// Throws UsageError for a size of that form that is zero or too large.
bool ParseCustomPageSize(const std::string& text, double& widthMm, double& heightMm);

// Warnings for flags given that change nothing in this run (after
// ResolvePageSizeArgument), each naming the flag.
std::vector<std::string> IneffectiveFlagWarnings(const CliConfig& config);

// The flag that sets a ConversionSettings field ("marginLeftMm" gives
// "--margin-left"); the field name itself when no flag sets it alone.
std::string FlagForSetting(const std::string& field);
// The same, as the user gave it: a margin set by --margins alone is named
// --margins.
std::string FlagForSetting(const std::string& field, const std::set<std::string>& given);

// A number in the C locale, the whole text; throws UsageError naming `flag`.
double ParseNumber(const std::string& flag, const std::string& text);
int ParseInt(const std::string& flag, const std::string& text, int min, int max);

// Orders `paths` as --sort asks (stable).
void SortImages(std::vector<const char*>& paths, SortOrder order);
// Natural order (base/natural_order.h).
using ::tessaly::NaturalLess;

}  // namespace tessaly::cli
