// The command line read two ways: with the images taken out of argv
// before the option parser reads the rest (SplitImageArguments, what
// tessaly-cli does), and with the whole of argv handed to the parser. The
// bytes are the arguments, each ended by a NUL byte (the last by the end of
// the input). Both readings must give the same images in the same order,
// the same results for every option, and then the same settings, or fail
// with the same message; anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

#include "cli/options.h"
#include "settings/page_size_catalog.h"
#include "settings/setting_fields.h"

namespace {

using namespace tessaly;

struct Outcome {
  // Once the parser has read argv: every option's results by its name
  // (the images' list aside) and the images.
  bool parsed = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> results;
  std::vector<std::string> images;
  // Then what the command line asks for, or why it is refused.
  std::optional<std::string> error;
  std::vector<std::string> config;
};

// What a parsed command line asks for, one line a value.
std::vector<std::string> Describe(const cli::CliConfig& c) {
  std::vector<std::string> out;
  for (const SettingField& field : SettingFields()) {
    out.push_back(std::string(field.name) + "=" + FieldText(c.settings, field));
  }
  for (const char* image : c.images) out.push_back(std::string("image=") + image);
  const imaging::Limits& l = c.run.limits;
  out.push_back("jobs=" + std::to_string(c.run.jobs) + " memory=" +
                std::to_string(l.maxMemoryBytes) + " pixels=" + std::to_string(l.maxPixelsPerFile));
  out.push_back(
      "overwrite=" + std::to_string(static_cast<int>(c.overwrite)) +
      " sort=" + std::to_string(static_cast<int>(c.sort)) + " open=" + std::to_string(c.open) +
      " quiet=" + std::to_string(c.quiet) + " list=" + std::to_string(c.listPageSizes) +
      " version=" + std::to_string(c.showVersion) + " help=" + std::to_string(c.showHelp) +
      " json=" + std::to_string(c.json) + " stdout=" + std::to_string(c.outputToStdout));
  out.push_back("page-size=" + c.pageSize);
  out.push_back("user-password-file=" + c.userPasswordFile);
  out.push_back("owner-password-file=" + c.ownerPasswordFile);
  for (const std::string& flag : c.given) out.push_back("given " + flag);
  return out;
}

Outcome Read(const std::vector<const char*>& argv, cli::ImageReading reading) {
  Outcome o;
  auto parsed = [&o](const CLI::App& app, const std::vector<const char*>& images) {
    o.parsed = true;
    for (const CLI::Option* option : app.get_options()) {
      if (option->get_name() == "IMAGE") continue;
      o.results.emplace_back(option->get_name(), option->results());
    }
    o.images.assign(images.begin(), images.end());
  };
  try {
    cli::CliConfig config =
        cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), reading, parsed);
    // Then as tessaly-cli goes on: the page size against the built-in
    // catalogue (a device is never read nor written back), the warnings.
    static const PageSizeCatalog catalog("/dev/null");
    cli::ResolvePageSizeArgument(config, catalog);
    o.config = Describe(config);
    o.config.push_back("row=" + config.run.pageSizeRowText);
    if (config.run.customPageSizeMm) {
      o.config.push_back("custom=" + std::to_string(config.run.customPageSizeMm->first) + "x" +
                         std::to_string(config.run.customPageSizeMm->second));
    }
    for (const std::string& w : cli::IneffectiveFlagWarnings(config)) o.config.push_back(w);
  } catch (const cli::UsageError& e) {
    o.error = e.what();
  } catch (const std::logic_error& e) {
    // The reading's own check: the parser made other images from an
    // argument than SplitImageArguments did.
    std::fprintf(stderr, "internal error: %s\n", e.what());
    std::abort();
  }
  return o;
}

void Print(const char* name, const Outcome& o) {
  std::fprintf(stderr, "%s: %s\n", name,
               o.error    ? o.error->c_str()
               : o.parsed ? "accepted"
                          : "not parsed");
  for (const std::string& image : o.images) std::fprintf(stderr, "  image [%s]\n", image.c_str());
  for (const auto& [option, results] : o.results) {
    for (const std::string& r : results) {
      std::fprintf(stderr, "  %s [%s]\n", option.c_str(), r.c_str());
    }
  }
}

[[noreturn]] void Differs(const char* what, const std::vector<const char*>& argv,
                          const Outcome& split, const Outcome& whole) {
  std::fprintf(stderr, "the two readings differ in %s; arguments:\n", what);
  for (size_t i = 1; i < argv.size(); ++i) std::fprintf(stderr, "  [%s]\n", argv[i]);
  Print("images taken out", split);
  Print("whole argv", whole);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 4096 arguments, each of at most 131 071 bytes (the kernel's
  // MAX_ARG_STRLEN with the NUL): the parser's own reading of a long
  // cluster of short flags ("-yqyq...") copies its rest at every letter.
  constexpr size_t kLongestArgument = 131071;
  std::vector<std::string> args;
  args.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == 4096) break;
      args.emplace_back();
    } else if (args.back().size() < kLongestArgument) {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  if (size == 0) args.clear();
  std::vector<const char*> argv = {"tessaly-cli"};
  for (const std::string& a : args) argv.push_back(a.c_str());

  const Outcome split = Read(argv, cli::ImageReading::InPlace);
  // The parser reads an image "[a,b]" as the images a and b, "[]" as none
  // (a list given as one text); tessaly-cli takes every image whole.
  for (const std::string& image : split.images) {
    if (image.size() >= 2 && image.front() == '[' && image.back() == ']') return -1;
  }
  const Outcome whole = Read(argv, cli::ImageReading::WholeArgv);
  if (split.parsed != whole.parsed) Differs("whether the options parse", argv, split, whole);
  if (split.images != whole.images) Differs("the images", argv, split, whole);
  if (split.results != whole.results) Differs("the options' values", argv, split, whole);
  if (split.error != whole.error) Differs("the error", argv, split, whole);
  if (split.config != whole.config) Differs("the settings", argv, split, whole);

  // --sort on these names: each order sorts them, and no two of them
  // compare both ways or each before itself.
  std::vector<const char*> images;
  for (const std::string& image : split.images) images.push_back(image.c_str());
  if (images.size() > 64) images.resize(64);
  for (cli::SortOrder order : {cli::SortOrder::Name, cli::SortOrder::Natural}) {
    std::vector<const char*> sorted = images;
    cli::SortImages(sorted, order);
    auto less = [order](const char* a, const char* b) {
      return order == cli::SortOrder::Name ? std::string_view(a) < std::string_view(b)
                                           : cli::NaturalLess(a, b);
    };
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (less(sorted[i], sorted[i])) std::abort();
      for (size_t j = i + 1; j < sorted.size(); ++j) {
        if (less(sorted[j], sorted[i])) std::abort();
      }
    }
  }
  return 0;
}
