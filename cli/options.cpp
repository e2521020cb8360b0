#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>

// GCC 12 reports a false "potential null pointer dereference" inside
// CLI11's string splitting once it is inlined here.
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

#include "base/natural_order.h"
#include "engine/run/page_geometry.h"
#include "engine/run/version.h"
#include "settings/page_size_catalog.h"
#include "settings/setting_fields.h"

namespace tessaly::cli {

namespace {

std::string FormatNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A word from a fixed list (any case) or its index as a number.
int ParseChoice(const std::string& flag, const std::string& text,
                const std::vector<std::vector<std::string>>& words) {
  std::string t = Lower(text);
  for (size_t i = 0; i < words.size(); ++i) {
    for (const auto& w : words[i]) {
      if (t == w) return static_cast<int>(i);
    }
  }
  if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ParseInt(flag, text, 0, static_cast<int>(words.size()) - 1);
  }
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "" : "|") + w.front();
  throw UsageError(flag + ": '" + text + "' is not one of " + list);
}

const std::vector<std::vector<std::string>> kAlignWords = {
    {"left"}, {"center", "centre"}, {"right"}};
const std::vector<std::vector<std::string>> kScaleWords = {
    {"fit"}, {"none", "natural"}, {"factor"}};

const char* kAlignNames[] = {"left", "center", "right"};
const char* kScaleNames[] = {"fit", "none", "factor"};

std::string AlignName(int a) { return a >= 0 && a <= 2 ? kAlignNames[a] : std::to_string(a); }

using Apply = void (*)(ConversionSettings&, const std::string& flag, const std::string& value);
using Show = std::string (*)(const ConversionSettings&);

// One flag for one or more fields of the settings record. `value` is the
// value's name in the help, or null for a flag without a value.
struct FieldOption {
  const char* field;  // the ConversionSettings field it sets alone, or ""
  const char* name;
  const char* value;
  const char* help;
  Apply apply;
  Show show;
};

double Millimetres(const std::string& flag, const std::string& v) { return ParseNumber(flag, v); }

// --dpi image: every picture sized by the resolution its file states.
constexpr const char* kDpiFromImage = "image";

// The table: in the order the record declares its fields, grouped as the
// settings dialog groups them. --margins comes before the single margins,
// which therefore win when both are given.
const FieldOption kFieldOptions[] = {
    {"outputPath", "-o,--output", "PATH",
     "the PDF to write (- for standard output), or with --separate the output folder "
     "(created when missing); required",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.outputPath = v; },
     nullptr},
    {"outputType", "--separate", nullptr,
     "one PDF per image and frame, named after the image, in the folder --output; "
     "default: one PDF holding every page",
     [](ConversionSettings& s, const std::string&, const std::string&) {
       s.outputType = OutputType::PerImage;
     },
     nullptr},
    {"landscape", "--landscape", nullptr,
     "landscape orientation of a fixed page size (a name or WxH)",
     [](ConversionSettings& s, const std::string&, const std::string&) { s.landscape = 1; },
     nullptr},
    {"scaleMode", "--scale", "fit|none|factor",
     "the image on a fixed page size: fit the printable area, natural size, or times "
     "--scale-factor",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.scaleMode = ParseChoice(f, v, kScaleWords);
     },
     [](const ConversionSettings& s) -> std::string {
       return s.scaleMode >= 0 && s.scaleMode <= 2 ? kScaleNames[s.scaleMode]
                                                   : std::to_string(s.scaleMode);
     }},
    {"scaleFactor", "--scale-factor", "X", "the scale of --scale factor, 0.00001 to 9999999",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       double x = ParseNumber(f, v);
       if (!(x >= kScaleFactorMin && x <= kScaleFactorMax)) {
         throw UsageError(f + ": " + v + " is outside 0.00001 to 9999999");
       }
       s.scaleFactor = x;
     },
     [](const ConversionSettings& s) { return FormatNumber(s.scaleFactor); }},
    {"dpi", "--dpi", "X|image",
     "how many page units make an inch (an image pixel is one unit): at the default 72 a unit "
     "is a PDF point and named sizes come out at their true size; another value scales the "
     "whole page, margins and stamps with it. image: units are points and each image keeps "
     "the printed size its file states (JFIF/EXIF, pHYs, TIFF, BMP, PCX or JPEG 2000 "
     "resolution; 72 pixels per inch when it states none), so a 300-dpi A4 scan gives an A4 "
     "page",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       // "image": the units are points, each picture sized by its file.
       s.dpiFromImage = Lower(v) == kDpiFromImage ? 1 : 0;
       s.dpi = s.dpiFromImage != 0 ? ConversionSettings{}.dpi : ParseNumber(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.dpi); }},
    {"", "--margins", "MM", "all four margins, in millimetres",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       double mm = Millimetres(f, v);
       s.marginTopMm = s.marginBottomMm = s.marginLeftMm = s.marginRightMm = mm;
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginTopMm); }},
    {"marginTopMm", "--margin-top", "MM", "top margin",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.marginTopMm = Millimetres(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginTopMm); }},
    {"marginBottomMm", "--margin-bottom", "MM", "bottom margin",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.marginBottomMm = Millimetres(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginBottomMm); }},
    {"marginLeftMm", "--margin-left", "MM", "left margin",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.marginLeftMm = Millimetres(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginLeftMm); }},
    {"marginRightMm", "--margin-right", "MM", "right margin",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.marginRightMm = Millimetres(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginRightMm); }},
    {"headerText", "--header", "TEXT", "header text (see Stamp text below)",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.headerText = v; },
     nullptr},
    {"headerAlign", "--header-align", "left|center|right", "header alignment",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.headerAlign = ParseChoice(f, v, kAlignWords);
     },
     [](const ConversionSettings& s) { return AlignName(s.headerAlign); }},
    {"footerText", "--footer", "TEXT", "footer, with the header's tokens",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.footerText = v; },
     nullptr},
    {"footerAlign", "--footer-align", "left|center|right", "footer alignment",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.footerAlign = ParseChoice(f, v, kAlignWords);
     },
     [](const ConversionSettings& s) { return AlignName(s.footerAlign); }},
    {"watermarkText", "--watermark", "TEXT", "text watermark, with the header's tokens",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.watermarkText = v; },
     nullptr},
    {"watermarkPosition", "--watermark-position", "0..8",
     "0 top left, 1 top, 2 top right, 3 left, 4 centre, 5 right, 6 bottom left, 7 bottom, "
     "8 bottom right",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.watermarkPosition = ParseInt(f, v, 0, 8);
     },
     [](const ConversionSettings& s) { return std::to_string(s.watermarkPosition); }},
    {"watermarkSizeMm", "--watermark-size", "MM", "watermark font size, in millimetres",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.watermarkSizeMm = Millimetres(f, v);
     },
     [](const ConversionSettings& s) { return FormatNumber(s.watermarkSizeMm); }},
    {"title", "--title", "TEXT", "document title",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.title = v; }, nullptr},
    {"subject", "--subject", "TEXT", "document subject",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.subject = v; },
     nullptr},
    {"author", "--author", "TEXT", "document author",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.author = v; },
     nullptr},
    {"keywords", "--keywords", "TEXT", "document keywords",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.keywords = v; },
     nullptr},
    {"creator", "--creator", "TEXT", "document creator",
     [](ConversionSettings& s, const std::string&, const std::string& v) { s.creator = v; },
     nullptr},
    {"encrypt", "--encrypt", nullptr,
     "password-protect the output (RC4 unless --encryption aes-256), every file with "
     "--separate",
     [](ConversionSettings& s, const std::string&, const std::string&) { s.encrypt = 1; }, nullptr},
    {"key128", "--key-length", "40|128", "RC4 key length in bits (needs --encrypt)",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       if (v == "128") {
         s.key128 = 1;
       } else if (v == "40") {
         s.key128 = 0;
       } else {
         throw UsageError(f + ": '" + v + "' is not 40 or 128");
       }
     },
     [](const ConversionSettings& s) -> std::string { return s.key128 ? "128" : "40"; }},
    {"", "--allow", "LIST",
     "what the encrypted PDF allows without the owner password: print,copy,modify (or none); "
     "needs --encrypt",
     [](ConversionSettings& s, const std::string& f, const std::string& v) {
       s.allowPrint = s.allowCopy = s.allowModify = 0;
       std::stringstream in(v);
       std::string word;
       while (std::getline(in, word, ',')) {
         std::string w = Lower(word);
         if (w == "print") {
           s.allowPrint = 1;
         } else if (w == "copy") {
           s.allowCopy = 1;
         } else if (w == "modify") {
           s.allowModify = 1;
         } else if (w != "none" && !w.empty()) {
           throw UsageError(f + ": '" + word + "' is not print, copy, modify or none");
         }
       }
     },
     [](const ConversionSettings& s) {
       std::string l;
       if (s.allowPrint) l += "print";
       if (s.allowCopy) l += std::string(l.empty() ? "" : ",") + "copy";
       if (s.allowModify) l += std::string(l.empty() ? "" : ",") + "modify";
       return l.empty() ? std::string("none") : l;
     }},
};

}  // namespace

std::string FlagForSetting(const std::string& field) {
  const SettingField* f = FindSettingField(field);
  return f != nullptr && *f->cliFlag != '\0' ? f->cliFlag : field;
}

std::string FlagForSetting(const std::string& field, const std::set<std::string>& given) {
  std::string flag = FlagForSetting(field);
  if (field.rfind("margin", 0) == 0 && !given.count(flag) && given.count("--margins")) {
    return "--margins";
  }
  return flag;
}

double ParseNumber(const std::string& flag, const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(v)) {
    throw UsageError(flag + ": '" + text + "' is not a number");
  }
  return v;
}

int ParseInt(const std::string& flag, const std::string& text, int min, int max) {
  long long v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end) {
    throw UsageError(flag + ": '" + text + "' is not a whole number");
  }
  if (v < min || v > max) {
    throw UsageError(flag + ": " + text + " is outside " + std::to_string(min) + " to " +
                     std::to_string(max));
  }
  return static_cast<int>(v);
}

CliConfig ParseCommandLine(int argc, const char* const* argv) {
  CliConfig config;
  const ConversionSettings defaults;

  CLI::App app{"Converts image files into one PDF, or one PDF per image and frame.", "tessaly-cli"};
  app.set_help_flag();  // handled below, so that parsing errors still name their flag
  app.footer(
      "Stamp text (--header, --footer, --watermark): words between two ~ are replaced:\n"
      "  ~year~      the year, e.g. 2026\n"
      "  ~month~     the month, 01 to 12\n"
      "  ~date~      the day of the month, 01 to 31\n"
      "  ~hour~      the hour, 0 to 23\n"
      "  ~minute~    the minute, 00 to 59 (~mintute~ works too)\n"
      "  ~page NO~   the page number, e.g. 'Page ~page NO~' gives Page 3 (1 in every file\n"
      "              with --separate)\n"
      "  ~filename~  the image's file name, e.g. scan.tif\n"
      "  One pair may hold several: '~year-month-date hour:minute~' gives 2026-12-16 9:07.\n"
      "  #$%# inserts a CR LF into the text; PDF readers show it on one line.\n"
      "\n"
      "Passwords (with --encrypt) come from the files named, else from TESSALY_USER_PASSWORD /\n"
      "TESSALY_OWNER_PASSWORD, else from a prompt (asked twice) when a terminal is attached,\n"
      "else empty. Without --encrypt the variables are ignored (with a warning).\n"
      "For each image one line goes to stdout: the path, a tab, the status (Success\n"
      "converted, Cannot load file could not be loaded, why on stderr; Not written its pages\n"
      "reached no file, the run having failed or been cancelled first), once that is known\n"
      "(a single PDF: at the end); --json prints JSON instead. The statuses are in Chinese\n"
      "where the locale is Chinese (zh_*) or TESSALY_LANG=zh.\n"
      "With -o - these lines go to stderr. An image - is read from standard input.\n"
      "SOURCE_DATE_EPOCH (seconds since 1970) makes the output reproducible: the creation date\n"
      "and the stamps' date and time are that moment (UTC), and the document ID derives from\n"
      "the settings and the images, so the same run gives the same bytes, RC4-encrypted\n"
      "too. AES-256 files take fresh random keys every time and are never byte-identical.\n"
      "Exit status: 0 every image converted, 1 some could not be loaded or no page was written\n"
      "(the output holds the rest), 2 usage error or page settings no reader can use, 3 the\n"
      "run failed or was refused (an output that is an image, a non-PDF file kept, standard\n"
      "output closed), 130 cancelled (Ctrl-C); stopped by another signal, 128 + its\n"
      "number: 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT. A stopped run leaves no temporary files\n"
      "and no partial output.");

  std::vector<std::string> values(std::size(kFieldOptions));
  std::vector<bool> flags(std::size(kFieldOptions));
  std::vector<CLI::Option*> added;
  for (size_t i = 0; i < std::size(kFieldOptions); ++i) {
    const FieldOption& fo = kFieldOptions[i];
    CLI::Option* opt = nullptr;
    if (fo.value) {
      opt = app.add_option(fo.name, values[i], fo.help)->type_name(fo.value);
      if (fo.show) opt->default_str(fo.show(defaults));
    } else {
      const std::string help = fo.help;
      opt = app.add_flag(fo.name, help);
    }
    added.push_back(opt);
  }
  app.add_option("--page-size", config.pageSize,
                 "a page-size name (any case), a row of --list-page-sizes (0: each page takes "
                 "its image's size), or WxH in mm (the default), cm, in or pt, e.g. 210x297mm")
      ->type_name("NAME|ROW|WxH")
      ->default_str("the image's size");
  app.add_option("--user-password-file", config.userPasswordFile,
                 "the user (open) password, from a file or - for standard input")
      ->type_name("FILE|-");
  app.add_option("--owner-password-file", config.ownerPasswordFile,
                 "the owner password, from a file or - for standard input")
      ->type_name("FILE|-");
  std::string encryption;
  app.add_option("--encryption", encryption,
                 "the encryption method (implies --encrypt): rc4 with --key-length, or aes-256 "
                 "(AES with a 256-bit key, PDF 2.0's method, which current readers open and "
                 "old ones may not; --key-length does not apply)")
      ->type_name("rc4|aes-256")
      ->default_str("rc4");
  const std::string kYesHelp =
      "replace existing PDF outputs without asking (never a file that is not a PDF)";
  const std::string kNoHelp = "never replace existing outputs";
  auto* yes = app.add_flag("-y,--overwrite", kYesHelp);
  auto* no = app.add_flag("-n,--no-overwrite", kNoHelp);
  yes->excludes(no);
  std::string jobs;
  app.add_option("-j,--jobs", jobs,
                 "worker threads preparing images (at most one per 256 MiB of the memory the "
                 "machine allows)")
      ->type_name("N")
      ->default_str("one per core the process may use");
  const imaging::Limits defaultLimits;
  std::string memoryLimit;
  auto* memoryOption =
      app.add_option("--memory-limit", memoryLimit,
                     "memory one image's decoding may hold at once (at most half of the memory the "
                     "machine allows, which the workers share: an image that needs more than a "
                     "worker's share waits until the others leave it room)")
          ->type_name("MIB")
          ->default_str(std::to_string(defaultLimits.maxMemoryBytes >> 20));
  std::string pixelLimit;
  auto* pixelOption =
      app.add_option("--pixel-limit", pixelLimit,
                     "pixels decoded from one file over all its frames, in millions")
          ->type_name("MEGAPIXELS")
          ->default_str(std::to_string(defaultLimits.maxPixelsPerFile / 1'000'000));
  std::string sort;
  app.add_option("--sort", sort, "order of the images: as given, by name, or natural")
      ->type_name("none|name|natural")
      ->default_str("none");
  bool lossless = false;
  app.add_flag("--lossless", lossless,
               "pages without loss: a JPEG that shows the same picture goes in as it is "
               "(one its EXIF orientation turns turns its page), a JPEG 2000 file too, "
               "every other image without loss (zlib, 16 bits kept, 1-bit images as "
               "CCITT G4, palettes), instead of as a quality-99 JPEG");
  app.add_option("--ocr", config.settings.ocrLanguages,
                 "searchable pages: recognise the text of every image in these languages "
                 "(Tesseract's names joined by +, e.g. eng, chi_sim, chi_sim+eng) and lay it "
                 "invisibly over the picture; the pictures stay as they are")
      ->type_name("LANGS");
  app.add_flag("--list-page-sizes", config.listPageSizes,
               "print the page-size list with its row numbers and exit");
  app.add_flag("--open", config.open, "show the output folder afterwards");
  app.add_flag("-q,--quiet", config.quiet, "no progress bar and no summary");
  app.add_flag("--json", config.json,
               "one JSON object a line on stdout instead of the status lines: one per image "
               "(row, path, status converted, failed or not written, cause, pages, outputs "
               "on disk; pathHex and outputsHex too for names that are not UTF-8), then a "
               "summary counting what is on disk");
  app.add_flag("--version", config.showVersion, "print the version and exit");
  app.add_flag("-h,--help", config.showHelp, "print this help and exit");
  app.add_option("IMAGE", config.images, "image files, in the order given")->type_name("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    throw UsageError(what.empty() ? e.get_name() : what);
  }
  config.helpText = app.help();
  if (config.showHelp || config.showVersion || config.listPageSizes) return config;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->count() > 0 && !opt->get_lnames().empty()) {
      config.given.insert("--" + opt->get_lnames().front());
    }
  }

  for (size_t i = 0; i < std::size(kFieldOptions); ++i) {
    if (added[i]->count() == 0) continue;
    const FieldOption& fo = kFieldOptions[i];
    std::string flag = added[i]->get_name();
    fo.apply(config.settings, flag, values[i]);
  }
  if (!encryption.empty()) {
    const std::string method = Lower(encryption);
    if (method == "aes-256" || method == "aes256") {
      config.settings.aes256 = 1;
    } else if (method != "rc4") {
      throw UsageError("--encryption: '" + encryption + "' is not rc4 or aes-256");
    }
    config.settings.encrypt = 1;
  }
  config.settings.lossless = lossless ? 1 : 0;
  config.overwrite = yes->count()  ? OverwriteAnswer::Yes
                     : no->count() ? OverwriteAnswer::No
                                   : OverwriteAnswer::Ask;
  if (!jobs.empty()) config.run.jobs = ParseInt("--jobs", jobs, 0, 256);
  if (memoryOption->count() > 0) {
    config.run.limits.maxMemoryBytes =
        static_cast<uint64_t>(ParseInt("--memory-limit", memoryLimit, 1, INT_MAX)) << 20;
  }
  if (pixelOption->count() > 0) {
    config.run.limits.maxPixelsPerFile =
        static_cast<uint64_t>(ParseInt("--pixel-limit", pixelLimit, 1, INT_MAX)) * 1'000'000;
  }
  if (!sort.empty()) {
    std::string s = Lower(sort);
    if (s == "none") {
      config.sort = SortOrder::None;
    } else if (s == "name") {
      config.sort = SortOrder::Name;
    } else if (s == "natural") {
      config.sort = SortOrder::Natural;
    } else {
      throw UsageError("--sort: '" + sort + "' is not none, name or natural");
    }
  }
  if (config.settings.outputPath.empty()) {
    throw UsageError("--output is required: the PDF to write, or the folder with --separate");
  }
  if (config.images.empty()) throw UsageError("no image given (IMAGE...)");
  if (!config.settings.encrypt) {
    // Each of them asks for protection the PDF would not get.
    for (const char* flag :
         {"--user-password-file", "--owner-password-file", "--key-length", "--allow"}) {
      if (config.given.count(flag)) throw UsageError(std::string(flag) + " needs --encrypt");
    }
  }
  if (config.settings.outputPath == "-") {
    if (config.settings.outputType == OutputType::PerImage) {
      throw UsageError(
          "--output: - (standard output) takes one PDF; it cannot be a --separate folder");
    }
    if (config.json) throw UsageError("--json and --output - both write to standard output");
    config.outputToStdout = true;
  }
  const auto stdinImages = std::count(config.images.begin(), config.images.end(), kStdinImage);
  if (stdinImages > 1) throw UsageError("the image - (standard input) can be given only once");
  if (stdinImages == 1 && (config.userPasswordFile == "-" || config.ownerPasswordFile == "-")) {
    throw UsageError("the image - and a password file - cannot both read standard input");
  }
  if (config.settings.outputType == OutputType::PerImage &&
      config.settings.outputPath.back() != '/') {
    // The output folder is used as a prefix of the file names.
    config.settings.outputPath += '/';
  }
  return config;
}

bool ParseCustomPageSize(const std::string& text, double& widthMm, double& heightMm) {
  std::string t = Lower(text);
  static const std::pair<const char*, double> kUnits[] = {
      {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72.0}};
  double factor = 1.0;
  for (const auto& [unit, mm] : kUnits) {
    const std::string u = unit;
    if (t.size() > u.size() && t.compare(t.size() - u.size(), u.size(), u) == 0) {
      t.resize(t.size() - u.size());
      factor = mm;
      break;
    }
  }
  const auto x = t.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= t.size()) return false;
  auto number = [](const std::string& part, double& v) {
    if (part.empty() || !std::all_of(part.begin(), part.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
      return false;
    }
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    return ec == std::errc() && ptr == part.data() + part.size();
  };
  double w = 0, h = 0;
  if (!number(t.substr(0, x), w) || !number(t.substr(x + 1), h)) return false;
  widthMm = w * factor;
  heightMm = h * factor;
  // 5 m a side: PDF readers refuse pages beyond 14400 points anyway.
  if (!(widthMm > 0) || !(heightMm > 0) || widthMm > 5080 || heightMm > 5080) {
    throw UsageError("--page-size: " + text +
                     " is not a page size from 0 to 200 in (5080 mm) a side");
  }
  return true;
}

void ResolvePageSizeArgument(CliConfig& config, const PageSizeCatalog& catalog) {
  const std::string& arg = config.pageSize;
  if (arg.empty()) return;
  std::vector<std::string> rows = PageSizeListRows(catalog);
  int index = -1;
  if (std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    index = ParseInt("--page-size", arg, 0, static_cast<int>(rows.size()) - 1);
  } else {
    std::string want = Lower(arg);
    for (int i = 0; i < catalog.GetCount(); ++i) {
      if (Lower(catalog.GetAt(i).name) == want) {
        index = i + 1;
        break;
      }
    }
    double w = 0, h = 0;
    if (index < 0 && ParseCustomPageSize(arg, w, h)) {
      config.run.customPageSizeMm = std::make_pair(w, h);
      config.settings.pageSizeIndex = 1;  // a fixed page size, not the image's
      config.run.pageSizeRowText = arg;
      return;
    }
    if (index < 0) {
      throw UsageError("--page-size: no page size named '" + arg +
                       "' (see --list-page-sizes for names and row numbers; a size of your "
                       "own is WxH[mm|cm|in|pt], e.g. 210x297mm)");
    }
  }
  config.settings.pageSizeIndex = index;
  config.run.pageSizeRowText = rows[static_cast<size_t>(index)];
}

std::vector<std::string> IneffectiveFlagWarnings(const CliConfig& config) {
  const ConversionSettings& s = config.settings;
  const bool fixedPage = s.pageSizeIndex != 0 || config.run.customPageSizeMm.has_value();
  struct Rule {
    const char* flag;
    bool ineffective;
    const char* why;
  };
  const Rule rules[] = {
      {"--scale-factor", s.scaleMode != ScaleMode::Factor, "has no effect without --scale factor"},
      {"--scale", !fixedPage,
       "has no effect without a --page-size: each page takes its image's size"},
      {"--landscape", !fixedPage,
       "has no effect without a --page-size: each page takes its image's size"},
      {"--header-align", s.headerText.empty(), "has no effect without --header"},
      {"--footer-align", s.footerText.empty(), "has no effect without --footer"},
      {"--watermark-position", s.watermarkText.empty(), "has no effect without --watermark"},
      {"--watermark-size", s.watermarkText.empty(), "has no effect without --watermark"},
      {"--key-length", s.encrypt && s.aes256, "has no effect with --encryption aes-256"},
      {"--open", config.outputToStdout, "has no effect with --output -"},
  };
  std::vector<std::string> out;
  for (const Rule& r : rules) {
    if (r.ineffective && config.given.count(r.flag)) {
      out.push_back(std::string(r.flag) + " " + r.why);
    }
  }
  return out;
}

void SortImages(std::vector<std::string>& paths, SortOrder order) {
  if (order == SortOrder::Name) {
    std::stable_sort(paths.begin(), paths.end());
  } else if (order == SortOrder::Natural) {
    std::stable_sort(paths.begin(), paths.end(), NaturalLess);
  }
}

}  // namespace tessaly::cli
