/*
 * Turns the command line into a CliConfig. Tables of rows describe the flags that set fields of
 * the settings record; FieldOptions registers them with CLI11, which collects the raw values, and
 * Take converts and checks these once parsing is over, so that an error can name its flag.
 * ParseCommandLine joins this with the run's own options and the checks between options. Its
 * caller then resolves the page size against the catalogue, and asks for the warnings about flags
 * without effect after that, as they depend on the page size found. Input the user can correct is
 * reported as UsageError.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>

// GCC 12 reports a false "potential null pointer dereference" inside
// CLI11's string splitting once it is inlined here.
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

#include "base/natural_order.h"
#include "cli/image_arguments.h"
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

// Changes ASCII letters alone, so the bytes of a UTF-8 name pass through untouched and the result
// does not hang on the locale.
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
  // Digits alone are taken as an index, so with three choices "2" gives the last and "3" a range
  // error; "-1" or "1.5" gets the list of words instead.
  if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ParseInt(flag, text, 0, static_cast<int>(words.size()) - 1);
  }
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "" : "|") + w.front();
  throw UsageError(flag + ": '" + text + "' is not one of " + list);
}

// A row's position is the value stored in the setting, so the order has to match kAlignNames below
// and whatever reads the alignment.
const std::vector<std::vector<std::string>> kAlignWords = {
    {"left"}, {"center", "centre"}, {"right"}};
const std::vector<std::vector<std::string>> kScaleWords = {
    {"fit"}, {"none", "natural"}, {"factor"}};

const char* kAlignNames[] = {"left", "center", "right"};
const char* kScaleNames[] = {"fit", "none", "factor"};

std::string AlignName(int a) { return a >= 0 && a <= 2 ? kAlignNames[a] : std::to_string(a); }

using Apply = void (*)(CliConfig&, const std::string& flag, const std::string& value);
using Show = std::string (*)(const ConversionSettings&);

// One flag of the record's options, in the order the help lists them. A
// row names its field; the field table gives the flag. Without `apply` the
// field is a plain one and its type decides: a text is taken as it is, a
// double as any number in the C locale, an int as a whole number in the
// field table's range (both with their default shown in the help), and an
// int without a value name is a 0/1 flag. Choices with words, other rules
// and flags that set several fields have their own `apply`.
struct FieldOption {
  // Names a field of the field table. An empty one needs `flag` and `apply`, or the FieldOptions
  // constructor throws, and also `show` when the row has a value, since the default would
  // otherwise be read through the field.
  const char* field;  // the ConversionSettings field, or "" for a flag of several
  const char* value;  // the value's name in the help; null for a flag without a value
  const char* help;
  Apply apply = nullptr;
  Show show = nullptr;     // the default the help shows; null: a number's default
  const char* flag = "";   // "": the field table's flag; else the flag of several fields
  const char* alias = "";  // a short name as well ("-o")
};

double Millimetres(const std::string& flag, const std::string& v) { return ParseNumber(flag, v); }

// A flag that switches its field on whatever value follows an "=" (as
// --landscape and --encrypt always have); a plain one reads that value.
template <int ConversionSettings::*field>
void SwitchOn(CliConfig& c, const std::string&, const std::string&) {
  c.settings.*field = 1;
}

// --dpi image: every picture sized by the resolution its file states.
constexpr const char* kDpiFromImage = "image";

// The rows before the run's own options (--overwrite to --sort) in the
// help: in the order the record declares its fields, grouped as the
// settings dialog groups them. --margins comes before the single margins,
// which therefore win when both are given.
const FieldOption kFieldOptions[] = {
    {"outputPath", "PATH",
     "the PDF to write (- for standard output), or with --separate the output folder "
     "(created when missing); required",
     nullptr, nullptr, "", "-o"},
    {"outputType", nullptr,
     "one PDF per image and frame, named after the image, in the folder --output; "
     "default: one PDF holding every page",
     [](CliConfig& c, const std::string&, const std::string&) {
       c.settings.outputType = OutputType::PerImage;
     }},
    {"landscape", nullptr, "landscape orientation of a fixed page size (a name or WxH)",
     SwitchOn<&ConversionSettings::landscape>},
    {"scaleMode", "fit|none|factor",
     "the image on a fixed page size: fit the printable area, natural size, or times "
     "--scale-factor",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       c.settings.scaleMode = ParseChoice(f, v, kScaleWords);
     },
     [](const ConversionSettings& s) -> std::string {
       return s.scaleMode >= 0 && s.scaleMode <= 2 ? kScaleNames[s.scaleMode]
                                                   : std::to_string(s.scaleMode);
     }},
    {"scaleFactor", "X", "the scale of --scale factor, 0.00001 to 9999999",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       double x = ParseNumber(f, v);
       // The test is written as "not inside", so that a NaN would fail it too. The message spells
       // the bounds out and has to change along with the two constants.
       if (!(x >= kScaleFactorMin && x <= kScaleFactorMax)) {
         throw UsageError(f + ": " + v + " is outside 0.00001 to 9999999");
       }
       c.settings.scaleFactor = x;
     }},
    {"dpi", "X|image",
     "how many page units make an inch (an image pixel is one unit): at the default 72 a unit "
     "is a PDF point and named sizes come out at their true size; another value scales the "
     "whole page, margins and stamps with it. image: units are points and each image keeps "
     "the printed size its file states (JFIF/EXIF, pHYs, TIFF, BMP, PCX or JPEG 2000 "
     "resolution; 72 pixels per inch when it states none), so a 300-dpi A4 scan gives an A4 "
     "page",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       // "image": the units are points, each picture sized by its file.
       ConversionSettings& s = c.settings;
       // This is set first because the next line reads it: "IMAGE" gives 1 and puts dpi back to
       // the record's default, "300" gives 0 and a dpi of 300.
       s.dpiFromImage = Lower(v) == kDpiFromImage ? 1 : 0;
       s.dpi = s.dpiFromImage != 0 ? ConversionSettings{}.dpi : ParseNumber(f, v);
     }},
    {"", "MM", "all four margins, in millimetres",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       double mm = Millimetres(f, v);
       ConversionSettings& s = c.settings;
       // A single margin given as well is applied by a later row, wherever it stood on the command
       // line: --margins 10 with a left margin of 5 gives 10, 10, 5 and 10.
       s.marginTopMm = s.marginBottomMm = s.marginLeftMm = s.marginRightMm = mm;
     },
     [](const ConversionSettings& s) { return FormatNumber(s.marginTopMm); }, "--margins"},
    {"marginTopMm", "MM", "top margin"},
    {"marginBottomMm", "MM", "bottom margin"},
    {"marginLeftMm", "MM", "left margin"},
    {"marginRightMm", "MM", "right margin"},
    {"headerText", "TEXT", "header text (see Stamp text below)"},
    {"headerAlign", "left|center|right", "header alignment",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       c.settings.headerAlign = ParseChoice(f, v, kAlignWords);
     },
     [](const ConversionSettings& s) { return AlignName(s.headerAlign); }},
    {"footerText", "TEXT", "footer, with the header's tokens"},
    {"footerAlign", "left|center|right", "footer alignment",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       c.settings.footerAlign = ParseChoice(f, v, kAlignWords);
     },
     [](const ConversionSettings& s) { return AlignName(s.footerAlign); }},
    {"watermarkText", "TEXT", "text watermark, with the header's tokens"},
    {"watermarkPosition", "0..8",
     "0 top left, 1 top, 2 top right, 3 left, 4 centre, 5 right, 6 bottom left, 7 bottom, "
     "8 bottom right"},
    {"watermarkSizeMm", "MM", "watermark font size, in millimetres"},
    {"title", "TEXT", "document title"},
    {"subject", "TEXT", "document subject"},
    {"author", "TEXT", "document author"},
    {"keywords", "TEXT", "document keywords"},
    {"creator", "TEXT", "document creator"},
    {"encrypt", nullptr,
     "password-protect the output (RC4 unless --encryption aes-256), every file with "
     "--separate",
     SwitchOn<&ConversionSettings::encrypt>},
    {"key128", "40|128", "RC4 key length in bits (needs --encrypt)",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       // The field is a switch, not a length: 128 is stored as 1 and 40 as 0. The text is compared
       // as it stands, so "040" is refused.
       if (v == "128") {
         c.settings.key128 = 1;
       } else if (v == "40") {
         c.settings.key128 = 0;
       } else {
         throw UsageError(f + ": '" + v + "' is not 40 or 128");
       }
     },
     [](const ConversionSettings& s) -> std::string { return s.key128 ? "128" : "40"; }},
    {"", "LIST",
     "what the encrypted PDF allows without the owner password: print,copy,modify (or none); "
     "needs --encrypt",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       ConversionSettings& s = c.settings;
       // All three are cleared first, so that the list says everything that is allowed: "print"
       // takes away copy and modify even where the defaults grant them.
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
           // "none" and empty pieces add nothing: "print,,copy" allows both and "none,print"
           // allows printing. Spaces are kept in the word, so "print, copy" fails on " copy".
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
     },
     "--allow"},
    {"pageSizeIndex", "NAME|ROW|WxH",
     "a page-size name (any case), a row of --list-page-sizes (0: each page takes "
     "its image's size), or WxH in mm (the default), cm, in or pt, e.g. 210x297mm",
     // Resolved against the catalogue by ResolvePageSizeArgument.
     [](CliConfig& c, const std::string&, const std::string& v) { c.pageSize = v; },
     [](const ConversionSettings&) -> std::string { return "the image's size"; }},
    {"userPassword", "FILE|-", "the user (open) password, from a file or - for standard input",
     [](CliConfig& c, const std::string&, const std::string& v) { c.userPasswordFile = v; }},
    {"ownerPassword", "FILE|-", "the owner password, from a file or - for standard input",
     [](CliConfig& c, const std::string&, const std::string& v) { c.ownerPasswordFile = v; }},
    {"aes256", "rc4|aes-256",
     "the encryption method (implies --encrypt): rc4 with --key-length, or aes-256 "
     "(AES with a 256-bit key, PDF 2.0's method, which current readers open and "
     "old ones may not; --key-length does not apply)",
     [](CliConfig& c, const std::string& f, const std::string& v) {
       if (v.empty()) return;
       const std::string method = Lower(v);
       if (method == "aes-256" || method == "aes256") {
         c.settings.aes256 = 1;
       } else if (method != "rc4") {
         throw UsageError(f + ": '" + v + "' is not rc4 or aes-256");
       }
       // rc4 switches encryption on as well. Take has run by the time ParseCommandLine looks for
       // flags that need --encrypt, so "--encryption rc4 --allow print" passes without --encrypt.
       c.settings.encrypt = 1;
     },
     [](const ConversionSettings& s) -> std::string { return s.aes256 ? "aes-256" : "rc4"; }},
};

// The rows the help shows after the run's own options.
const FieldOption kLaterFieldOptions[] = {
    {"lossless", nullptr,
     "pages without loss: a JPEG that shows the same picture goes in as it is "
     "(one its EXIF orientation turns turns its page), a JPEG 2000 file too, "
     "every other image without loss (zlib, 16 bits kept, 1-bit images as "
     "CCITT G4, palettes), instead of as a quality-99 JPEG"},
    {"ocrLanguages", "LANGS",
     "searchable pages: recognise the text of every image in these languages "
     "(Tesseract's names joined by +, e.g. eng, chi_sim, chi_sim+eng) and lay it "
     "invisibly over the picture; the pictures stay as they are"},
};

// The row's flag: its own, or its field's from the field table.
std::string FlagOf(const FieldOption& o) {
  if (*o.flag != '\0') return o.flag;
  const SettingField* f = FindSettingField(o.field);
  // An unknown field gives an empty name, which the constructor below answers with a logic_error
  // before CLI11 is handed it.
  return f != nullptr ? f->cliFlag : std::string();
}

// The options of a span of rows, added to `app`, and taken in from what
// was given after parsing.
class FieldOptions {
 public:
  // Registers the rows in their order, which the help keeps. CLI11 holds references to the
  // elements of values_ and flags_ and fills them while it parses, so this object has to outlive
  // the parse, and `rows`, kept as a view, has to outlive this object.
  FieldOptions(CLI::App& app, std::span<const FieldOption> rows, const ConversionSettings& defaults)
      : rows_(rows), values_(rows.size()), flags_(new bool[rows.size()]()) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const FieldOption& o = rows[i];
      const std::string name = (*o.alias != '\0' ? std::string(o.alias) + "," : "") + FlagOf(o);
      const SettingField* field = FindSettingField(o.field);
      // Catches a mistake in the tables at every start, before any argument is read. Take relies
      // on it: a row without `apply` has a field from here on.
      if (field == nullptr && (*o.flag == '\0' || !o.apply)) {
        throw std::logic_error(std::string("no field ") + o.field + " for the command line");
      }
      CLI::Option* opt = nullptr;
      if (o.value) {
        opt = app.add_option(name, values_[i], o.help)->type_name(o.value);
        if (o.show) {
          opt->default_str(o.show(defaults));
        } else if (const auto* d = std::get_if<double ConversionSettings::*>(&field->member)) {
          // d points at a pointer to member: the inner star gives the member pointer, and .*
          // applies that to the defaults.
          opt->default_str(FormatNumber(defaults.**d));
        } else if (const auto* n = std::get_if<int ConversionSettings::*>(&field->member)) {
          opt->default_str(std::to_string(defaults.**n));
        }
      } else if (o.apply) {
        // Passed as a const string because CLI11 takes it as the description then; a string that
        // is not const would be the variable to fill. Nothing is stored for this flag, and Take
        // needs only its count.
        const std::string help = o.help;
        opt = app.add_flag(name, help);
      } else {
        opt = app.add_flag(name, flags_[i], o.help);
      }
      added_.push_back(opt);
    }
  }

  // Runs after parsing, row by row in table order and not in the order of the command line. A
  // later row can thus overwrite what an earlier one set.
  void Take(CliConfig& config) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (added_[i]->count() == 0) continue;
      const FieldOption& o = rows_[i];
      // The long name even when the short one was typed: after "-o" the messages speak of the
      // field table's flag.
      const std::string flag = added_[i]->get_name();
      if (o.apply) {
        o.apply(config, flag, values_[i]);
        continue;
      }
      const SettingField* field = FindSettingField(o.field);
      ConversionSettings& s = config.settings;
      std::visit(
          [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
              s.*member = values_[i];
            } else if constexpr (std::is_same_v<T, double>) {
              s.*member = ParseNumber(flag, values_[i]);
            } else if (o.value) {
              s.*member = ParseInt(flag, values_[i], static_cast<int>(field->low),
                                   static_cast<int>(field->high));
            } else {
              s.*member = flags_[i] ? 1 : 0;
            }
          },
          field->member);
    }
  }

 private:
  std::span<const FieldOption> rows_;
  // Given its full size by the constructor and never resized: growth would move the strings CLI11
  // refers to.
  std::vector<std::string> values_;
  // An array of real bools, since std::vector<bool> has no bool elements a reference could be
  // bound to.
  std::unique_ptr<bool[]> flags_;
  std::vector<CLI::Option*> added_;
};

}  // namespace

std::string FlagForSetting(const std::string& field) {
  const SettingField* f = FindSettingField(field);
  return f != nullptr && *f->cliFlag != '\0' ? f->cliFlag : field;
}

std::string FlagForSetting(const std::string& field, const std::set<std::string>& given) {
  std::string flag = FlagForSetting(field);
  // Someone who typed only --margins would not know a message about the top margin's flag. For
  // marginTopMm this gives --margins, unless that margin's own flag was given too, whose value is
  // then the one in force.
  if (field.rfind("margin", 0) == 0 && !given.count(flag) && given.count("--margins")) {
    return "--margins";
  }
  return flag;
}

double ParseNumber(const std::string& flag, const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars takes a minus sign but no plus, so the plus of "+2.5" is skipped here; "+"
  // alone leaves nothing and is refused.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  // The whole text has to be used up, so "12mm" and "1,5" fail; "1e400" fails as out of range.
  // from_chars also reads "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(v)) {
    throw UsageError(flag + ": '" + text + "' is not a number");
  }
  return v;
}

int ParseInt(const std::string& flag, const std::string& text, int min, int max) {
  // Wider than int so that a number too large for int still gets the range message: "3000000000"
  // for --jobs is "outside 0 to 256". Only beyond the range of long long does it become "not a
  // whole number".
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
  return ParseCommandLine(argc, argv, ImageReading::InPlace);
}

// Works in a fixed order: declare the options, parse, return early for help, version or page-size
// list, then convert the values, then check them against each other. Nothing is converted before
// the early return, so "--help --jobs many" prints the help.
CliConfig ParseCommandLine(int argc, const char* const* argv, ImageReading reading,
                           const ParsedArguments& parsed) {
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

  const FieldOptions fieldOptions(app, kFieldOptions, defaults);
  const std::string kYesHelp =
      "replace existing PDF outputs without asking (never a file that is not a PDF)";
  const std::string kNoHelp = "never replace existing outputs";
  auto* yes = app.add_flag("-y,--overwrite", kYesHelp);
  auto* no = app.add_flag("-n,--no-overwrite", kNoHelp);
  // Giving both is a parse error, so the order in which the two counts are tested further down
  // decides nothing.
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
  const FieldOptions laterFieldOptions(app, kLaterFieldOptions, defaults);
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
  // The images are taken out before the parser reads the options, and a
  // cluster of short flags is given to it flag by flag, so that it makes
  // no image of its own either ("-y5": the flag -y and the image "-5").
  std::vector<std::string> parserImages;
  // Declared for both readings: the help names it, and any image the parser still finds lands
  // here, which the check after SplitImageArguments relies on.
  app.add_option("IMAGE", parserImages, "image files, in the order given")->type_name("");

  // The arguments are passed on as lvalues, which parse(std::vector<std::string>&) needs: it takes
  // them off the end of the vector, hence their reversed order.
  auto parse = [&app](auto&&... args) {
    try {
      app.parse(args...);
    } catch (const CLI::ParseError& e) {
      std::string what = e.what();
      throw UsageError(what.empty() ? e.get_name() : what);
    }
  };
  if (reading == ImageReading::WholeArgv) {
    parse(argc, argv);
    // parserImages ends with this function, so the strings are copied into config first, and the
    // pointers in images are taken from those copies.
    config.madeImages.assign(parserImages.begin(), parserImages.end());
    for (const std::string& image : config.madeImages) config.images.push_back(image.c_str());
  } else {
    ImageArguments arguments = SplitImageArguments(app, argc, argv);
    parse(arguments.forParser);
    // An image here means that SplitImageArguments and CLI11 disagreed about an argument. That is
    // no mistake of the user's, so it is a logic_error, which Run does not catch as a usage error.
    if (!parserImages.empty()) {
      throw std::logic_error("the command line's images were read otherwise than the options");
    }
    config.images = std::move(arguments.images);
    // Some of the images may point into these strings. Moving a std::list hands over its nodes, so
    // the pointers stay valid.
    config.madeImages = std::move(arguments.made);
  }
  if (parsed) parsed(app, config.images);
  if (config.showHelp) config.helpText = app.help();
  if (config.showHelp || config.showVersion || config.listPageSizes) return config;
  // Collects what was given under its first long name: "-j 4" is entered as "--jobs". The images
  // have no long name and are left out. The checks and warnings that look a flag up have to spell
  // it the same way.
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->count() > 0 && !opt->get_lnames().empty()) {
      config.given.insert("--" + opt->get_lnames().front());
    }
  }

  fieldOptions.Take(config);
  laterFieldOptions.Take(config);
  config.overwrite = yes->count()  ? OverwriteAnswer::Yes
                     : no->count() ? OverwriteAnswer::No
                                   : OverwriteAnswer::Ask;
  if (!jobs.empty()) config.run.jobs = ParseInt("--jobs", jobs, 0, 256);
  if (memoryOption->count() > 0) {
    // Widened to 64 bits before the shift: 2048 MiB is 2147483648 bytes, one more than a 32-bit
    // int holds.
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
  // Checked here because an option marked as required in CLI11 would make --help alone fail, help
  // being an ordinary flag here.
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
  // Has to come before the slash is added at the end, or "-" with --separate would turn into a
  // folder named "-". The comparison is with the bare "-", so "./-" still names a file.
  if (config.settings.outputPath == "-") {
    if (config.settings.outputType == OutputType::PerImage) {
      throw UsageError(
          "--output: - (standard output) takes one PDF; it cannot be a --separate folder");
    }
    if (config.json) throw UsageError("--json and --output - both write to standard output");
    config.outputToStdout = true;
  }
  const auto stdinImages =
      std::count_if(config.images.begin(), config.images.end(),
                    [](const char* image) { return std::string_view(image) == kStdinImage; });
  if (stdinImages > 1) throw UsageError("the image - (standard input) can be given only once");
  if (stdinImages == 1 && (config.userPasswordFile == "-" || config.ownerPasswordFile == "-")) {
    throw UsageError("the image - and a password file - cannot both read standard input");
  }
  // Turns "out" into "out/", as "out" joined to "a.pdf" would name outa.pdf beside the folder. The
  // path is not empty here, so back() is defined.
  if (config.settings.outputType == OutputType::PerImage &&
      config.settings.outputPath.back() != '/') {
    // The output folder is used as a prefix of the file names.
    config.settings.outputPath += '/';
  }
  return config;
}

// Tells two failures apart: false means the text is no WxH at all, with the results left
// untouched, so the caller can speak of an unknown name; a UsageError means a size was read but
// lies out of range.
bool ParseCustomPageSize(const std::string& text, double& widthMm, double& heightMm) {
  std::string t = Lower(text);
  // Millimetres in one of each unit: "595x842pt" comes to about 209.9 by 297.0 mm.
  static const std::pair<const char*, double> kUnits[] = {
      {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72.0}};
  double factor = 1.0;
  for (const auto& [unit, mm] : kUnits) {
    const std::string u = unit;
    // One unit at the end serves both sides, so "21x29.7cm" works and "21cmx29.7cm" does not. The
    // strict > wants something left in front of the unit.
    if (t.size() > u.size() && t.compare(t.size() - u.size(), u.size(), u) == 0) {
      t.resize(t.size() - u.size());
      factor = mm;
      break;
    }
  }
  const auto x = t.find('x');
  // Both sides need at least one character. A second x, as in "10x20x30", ends up in the height
  // and fails there.
  if (x == std::string::npos || x == 0 || x + 1 >= t.size()) return false;
  auto number = [](const std::string& part, double& v) {
    // from_chars alone would let a minus sign, an exponent or "inf" through. With digits and dots
    // only, "1.2.3" still stops it at the second dot, before the end.
    if (part.empty() || !std::all_of(part.begin(), part.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
      return false;
    }
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    return ec == std::errc() && ptr == part.data() + part.size();
  };
  double w = 0, h = 0;
  if (!number(t.substr(0, x), w) || !number(t.substr(x + 1), h)) return false;
  // The range is checked in millimetres whatever the unit: "200x200in" gives 5080 and passes,
  // "600x600cm" gives 6000 and does not. A zero side gets this far too and is refused there.
  widthMm = w * factor;
  heightMm = h * factor;
  // 5 m a side: PDF readers refuse pages beyond 14400 points anyway.
  if (!(widthMm > 0) || !(heightMm > 0) || widthMm > 5080 || heightMm > 5080) {
    throw UsageError("--page-size: " + text +
                     " is not a page size from 0 to 200 in (5080 mm) a side");
  }
  return true;
}

// Tries a row number, then a catalogue name, then WxH, so an entry named like a size wins over the
// size. Without --page-size it changes nothing.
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
        // Row 0 is the image's own size, which puts entry i at row i + 1. Where names repeat, the
        // first entry is taken.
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

// Needs the page size settled: before ResolvePageSizeArgument a named size would not show in
// pageSizeIndex, and --landscape with it would be warned about for nothing.
std::vector<std::string> IneffectiveFlagWarnings(const CliConfig& config) {
  const ConversionSettings& s = config.settings;
  // Row 0 is no fixed page, so "--page-size 0 --landscape" is warned about.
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

// Sorts the pointers and leaves the strings where they are; None keeps the order given. A stable
// sort keeps equal paths in the order given too.
void SortImages(std::vector<const char*>& paths, SortOrder order) {
  if (order == SortOrder::Name) {
    std::stable_sort(paths.begin(), paths.end(), [](const char* a, const char* b) {
      // Comparing the pointers themselves would order by address. This goes byte by byte, so
      // "B.jpg" comes before "a.jpg" and "img10" before "img2".
      return std::string_view(a) < std::string_view(b);
    });
  } else if (order == SortOrder::Natural) {
    std::stable_sort(paths.begin(), paths.end(),
                     [](const char* a, const char* b) { return NaturalLess(a, b); });
  }
}

}  // namespace tessaly::cli
