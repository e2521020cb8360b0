// Command-line parsing into the settings record, and the natural order.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "cli/language.h"
#include "cli/options.h"
#include "cli/text_out.h"
#include "settings/page_size_catalog.h"

namespace tessaly::cli {
namespace {

// Checks the command-line layer without starting the program: the parser, the warnings about
// useless flags, the sort orders, page sizes, the choice of language and the escaping of text.
// Most parser tests go through one helper, which puts a program name in front of the arguments,
// calls the parser as main would and returns the resulting configuration, or lets its UsageError
// through. The configuration holds pointers to the images, not copies, so the argument strings
// must outlive it; the static list keeps them, and a list does not move its elements as it grows.
CliConfig Parse(std::vector<std::string> args) {
  // The images point into the arguments, which live on as a process's do.
  static std::list<std::vector<std::string>> kept;
  const std::vector<std::string>& held = kept.emplace_back(std::move(args));
  std::vector<const char*> argv = {"tessaly-cli"};
  for (auto& a : held) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Copies the text so that results are compared by content; comparing the const char* values
// themselves would compare addresses.
std::vector<std::string> Strings(const std::vector<const char*>& images) {
  return std::vector<std::string>(images.begin(), images.end());
}

TEST(CliOptionsTest, DefaultsAreTheRecordsDefaults) {
  CliConfig c = Parse({"-o", "out.pdf", "a.jpg"});
  // A default-constructed record is the yardstick, so a changed default needs no change here, but
  // a parser that sets its own default is noticed.
  ConversionSettings want;
  want.outputPath = "out.pdf";
  const ConversionSettings& s = c.settings;
  EXPECT_EQ(s.outputType, want.outputType);
  EXPECT_EQ(s.pageSizeIndex, want.pageSizeIndex);
  EXPECT_EQ(s.scaleMode, want.scaleMode);
  EXPECT_EQ(s.scaleFactor, want.scaleFactor);
  EXPECT_EQ(s.dpi, want.dpi);
  EXPECT_EQ(s.key128, want.key128);
  EXPECT_EQ(s.watermarkSizeMm, want.watermarkSizeMm);
  // The five switches are added up, so a single one that is on makes the sum differ from 0.
  EXPECT_EQ(s.encrypt + s.allowPrint + s.allowCopy + s.allowModify + s.landscape, 0);
  // Ask is what remains when neither -y nor -n is given, and 0 jobs means that no number was
  // given.
  EXPECT_EQ(c.overwrite, OverwriteAnswer::Ask);
  EXPECT_EQ(c.run.jobs, 0);
}

TEST(CliOptionsTest, EveryFieldHasItsFlag) {
  CliConfig c = Parse({"-o",
                       "dir",
                       "--separate",
                       "--landscape",
                       "--scale",
                       "factor",
                       "--scale-factor",
                       "2.5",
                       "--dpi",
                       "300",
                       "--margins",
                       "7",
                       "--margin-left",
                       "3",
                       "--header",
                       "H",
                       "--header-align",
                       "right",
                       "--footer",
                       "F",
                       "--footer-align",
                       "centre",
                       "--watermark",
                       "W",
                       "--watermark-position",
                       "8",
                       "--watermark-size",
                       "6",
                       "--title",
                       "T",
                       "--subject",
                       "S",
                       "--author",
                       "A",
                       "--keywords",
                       "K",
                       "--creator",
                       "C",
                       "--encrypt",
                       "--key-length",
                       "40",
                       "--allow",
                       "print,modify",
                       "-j",
                       "3",
                       "--sort",
                       "natural",
                       "-y",
                       "x.png"});
  const ConversionSettings& s = c.settings;
  // With --separate the output is a folder, and the parser adds the slash that was not typed.
  EXPECT_EQ(s.outputPath, "dir/");
  EXPECT_EQ(s.outputType, 1);
  EXPECT_EQ(s.landscape, 1);
  EXPECT_EQ(s.scaleMode, 2);
  EXPECT_EQ(s.scaleFactor, 2.5);
  EXPECT_EQ(s.dpi, 300);
  // --margins 7 sets all four sides and --margin-left 3 then replaces one of them, so three sides
  // stay at 7.
  EXPECT_EQ(s.marginTopMm, 7);
  EXPECT_EQ(s.marginBottomMm, 7);
  EXPECT_EQ(s.marginRightMm, 7);
  EXPECT_EQ(s.marginLeftMm, 3);
  EXPECT_EQ(s.headerText, "H");
  // The alignment words become numbers: right is 2 here and centre is 1 for the footer below.
  EXPECT_EQ(s.headerAlign, 2);
  EXPECT_EQ(s.footerText, "F");
  EXPECT_EQ(s.footerAlign, 1);
  EXPECT_EQ(s.watermarkText, "W");
  EXPECT_EQ(s.watermarkPosition, 8);
  EXPECT_EQ(s.watermarkSizeMm, 6);
  // Each of the five texts is a different letter, so joining them shows in one comparison that
  // none is missing or in another's field.
  EXPECT_EQ(s.title + s.subject + s.author + s.keywords + s.creator, "TSAKC");
  EXPECT_EQ(s.encrypt, 1);
  // 40 bits turns key128 off; its default is checked in the test above.
  EXPECT_EQ(s.key128, 0);
  EXPECT_EQ(s.allowPrint, 1);
  // --allow names what is permitted. Copying is not in "print,modify" and so stays forbidden.
  EXPECT_EQ(s.allowCopy, 0);
  EXPECT_EQ(s.allowModify, 1);
  EXPECT_EQ(c.run.jobs, 3);
  EXPECT_EQ(c.sort, SortOrder::Natural);
  EXPECT_EQ(c.overwrite, OverwriteAnswer::Yes);
  EXPECT_EQ(Strings(c.images), std::vector<std::string>{"x.png"});
}

// The images are taken out of the command line before the options are
// parsed; every argument must still be read as the parser reads it among
// them: option values that look like images or options, "--", clustered
// short flags (whose rest is read again, and may be an image), "-" and
// "-5" as images, unknown options.
TEST(CliOptionsTest, ImagesAndOptionsAreTakenAsTheParserReadsThem) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> images;
    std::string output;
    std::string title;
    int jobs;
    bool yes;
    bool quiet;
  };
  // Some rows traced: in "-y5" the y is a flag and the rest is read again as "-5", which is no
  // option and so an image. In "-y-" the rest becomes "--", which ends the options, so "-n" after
  // it is an image. "-o --" takes "--" as the file name. "--title=" with nothing after the sign
  // takes the next argument as its value, so "a" is the title and only "b" an image; "--jobs="
  // with "3" works the same way.
  const Case cases[] = {
      // arguments, images, output, title, jobs, -y, -q
      {{"a.jpg", "-o", "o.pdf", "b.jpg"}, {"a.jpg", "b.jpg"}, "o.pdf", "", 0, false, false},
      {{"-o", "o.pdf", "--", "-y", "--", "c"}, {"-y", "--", "c"}, "o.pdf", "", 0, false, false},
      {{"-o", "--", "a"}, {"a"}, "--", "", 0, false, false},
      {{"-oo.pdf", "a", "-q"}, {"a"}, "o.pdf", "", 0, false, true},
      {{"--output=o.pdf", "a"}, {"a"}, "o.pdf", "", 0, false, false},
      {{"-yq", "-o", "o.pdf", "a"}, {"a"}, "o.pdf", "", 0, true, true},
      {{"-yo", "o.pdf", "a"}, {"a"}, "o.pdf", "", 0, true, false},
      {{"-y5", "-o", "o.pdf", "-qy0"}, {"-5", "-0"}, "o.pdf", "", 0, true, true},
      {{"-o", "o.pdf", "-5", "-", "", "---x", "-!"},
       {"-5", "-", "", "---x", "-!"},
       "o.pdf",
       "",
       0,
       false,
       false},
      {{"-o", "o.pdf", "-j", "2", "a"}, {"a"}, "o.pdf", "", 2, false, false},
      {{"-o", "o.pdf", "--jobs=", "3", "a"}, {"a"}, "o.pdf", "", 3, false, false},
      {{"-o", "o.pdf", "-y-", "-n", "a"}, {"-n", "a"}, "o.pdf", "", 0, true, false},
      {{"-o", "o.pdf", "--quiet", "a", "--", "-q"}, {"a", "-q"}, "o.pdf", "", 0, false, true},
      {{"-o", "o.pdf", "--title", "-y", "a"}, {"a"}, "o.pdf", "-y", 0, false, false},
      {{"-o", "o.pdf", "--title=", "a", "b"}, {"b"}, "o.pdf", "a", 0, false, false},
      {{"-o", "o.pdf", "--quiet=1", "a", "-j4"}, {"a"}, "o.pdf", "", 4, false, true},
      // An image is a file name, taken whole: the parser itself would read
      // "[a,b]" as the images a and b and "[]" as none.
      {{"-o", "o.pdf", "[a,b]", "[]", "[c]"}, {"[a,b]", "[]", "[c]"}, "o.pdf", "", 0, false, false},
  };
  for (const Case& c : cases) {
    const CliConfig config = Parse(c.args);
    // The arguments are printed with every mismatch, as the rows have no names to tell them apart.
    const std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(Strings(config.images), c.images) << line;
    EXPECT_EQ(config.settings.outputPath, c.output) << line;
    EXPECT_EQ(config.settings.title, c.title) << line;
    EXPECT_EQ(config.run.jobs, c.jobs) << line;
    EXPECT_EQ(config.overwrite == OverwriteAnswer::Yes, c.yes) << line;
    EXPECT_EQ(config.quiet, c.quiet) << line;
  }
  // Refused as the parser refuses them, whatever images stand around them.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"-o", "o.pdf", "a", "-j"}, "--jobs: 1 required N missing"},
      {{"-o", "o.pdf", "-yz", "a"}, "not expected: -z"},
      {{"-o", "o.pdf", "-y=3", "a"}, "not expected: -=3"},
      {{"-o", "o.pdf", "--=x", "a"}, "not expected: --=x"},
      {{"-o", "o.pdf", "-q-y", "a"}, "not expected: --y"},
      {{"-o", "o.pdf", "a", "-o", "p.pdf"}, "--output: At Most 1 required but received 2"},
      {{"-o", "o.pdf", "-yo", "p.pdf", "a"}, "--output: At Most 1 required but received 2"},
      {{"-o", "o.pdf", "--jobs", "--", "a"}, "--jobs: '--' is not a whole number"},
      {{"-o", "o.pdf", "--title=", "a"}, "no image given"},
      {{"--", "-o", "o.pdf"}, "--output is required"},
      {{"-o", "o.pdf", "a", "--frobnicate", "b", "-x"}, "not expected: -x --frobnicate"},
  };
  // The messages show how a cluster is taken apart: "-yz" leaves "-z", "-y=3" leaves "-=3" and
  // "-q-y" leaves "--y". In "-yo p.pdf" the o counts as a second --output. "--title=" swallows the
  // only image, so none is left, and after a leading "--" even "-o" is an image, so the output is
  // missing.
  for (const auto& [args, message] : refused) {
    try {
      Parse(args);
      // Reached only when Parse returns, which means the bad line was accepted. An exception of
      // another type is not caught here and fails the test as well.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(args);
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << e.what() << " should say " << message;
    }
  }
  // The images stay where the arguments hold them.
  const char* const argv[] = {"tessaly-cli", "-o", "o.pdf", "a.jpg", "-y5"};
  // The 5 is the number of entries in argv and has to be changed along with them.
  const CliConfig c = ParseCommandLine(5, argv);
  ASSERT_EQ(c.images.size(), 2u);
  // Compares the pointers, not the text: the image must be the argument itself and not a copy of
  // it.
  EXPECT_EQ(c.images[0], argv[3]);
  // "-5" does not occur in "-y5" as a piece of its own, so there is no argument to point to and
  // only the text can be compared.
  EXPECT_STREQ(c.images[1], "-5");
}

TEST(CliOptionsTest, BadValuesAreUsageErrorsNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // Several rows lie just outside what is accepted: position 9 where 8 is valid, and a scale
  // factor of 0. In "-j -1" the "-1" is read as the value of -j and refused as such, not taken for
  // an image. The rows that need --encrypt use valid values, so nothing but the missing flag can
  // be the reason.
  const Case cases[] = {
      {{"-o", "o.pdf"}, "IMAGE"},
      {{"a.jpg"}, "--output"},
      {{"-o", "o.pdf", "--dpi", "7x", "a.jpg"}, "--dpi"},
      {{"-o", "o.pdf", "--dpi", "nan", "a.jpg"}, "--dpi"},
      {{"-o", "o.pdf", "--scale-factor", "0", "a.jpg"}, "--scale-factor"},
      {{"-o", "o.pdf", "--scale-factor", "10000000", "a.jpg"}, "--scale-factor"},
      {{"-o", "o.pdf", "--scale", "stretch", "a.jpg"}, "--scale"},
      {{"-o", "o.pdf", "--header-align", "middle", "a.jpg"}, "--header-align"},
      {{"-o", "o.pdf", "--watermark-position", "9", "a.jpg"}, "--watermark-position"},
      {{"-o", "o.pdf", "--key-length", "256", "a.jpg"}, "--key-length"},
      {{"-o", "o.pdf", "--allow", "print,fly", "a.jpg"}, "--allow"},
      // Protection the PDF would not get.
      {{"-o", "o.pdf", "--key-length", "40", "a.jpg"}, "--key-length needs --encrypt"},
      {{"-o", "o.pdf", "--allow", "none", "a.jpg"}, "--allow needs --encrypt"},
      {{"-o", "o.pdf", "-j", "-1", "a.jpg"}, "--jobs"},
      {{"-o", "o.pdf", "--sort", "size", "a.jpg"}, "--sort"},
      {{"-o", "o.pdf", "-y", "-n", "a.jpg"}, "overwrite"},
      {{"-o", "o.pdf", "--frobnicate", "a.jpg"}, "--frobnicate"},
  };
  for (const Case& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const UsageError& e) {
      // Only the part that matters to the user is looked for, so the wording around the flag can
      // change freely.
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
          << e.what() << " should mention " << c.mentions;
    }
  }
}

TEST(CliOptionsTest, SettingsAreNamedByTheirFlags) {
  EXPECT_EQ(FlagForSetting("marginLeftMm"), "--margin-left");
  EXPECT_EQ(FlagForSetting("outputPath"), "--output");
  EXPECT_EQ(FlagForSetting("pageSizeIndex"), "--page-size");
  EXPECT_EQ(FlagForSetting("watermarkSizeMm"), "--watermark-size");
  // A name that has no flag comes back unchanged, so a message can still name something.
  EXPECT_EQ(FlagForSetting("noSuchField"), "noSuchField");
}

TEST(CliOptionsTest, NumbersUseTheCLocaleWhateverTheEnvironment) {
  EXPECT_EQ(ParseNumber("--dpi", "72.5"), 72.5);
  EXPECT_EQ(ParseNumber("--dpi", "-3"), -3);
  EXPECT_EQ(ParseNumber("--dpi", "1e2"), 100);
  // A decimal comma is refused whatever the locale, instead of being read as 72 with the rest
  // dropped.
  EXPECT_THROW(ParseNumber("--dpi", "72,5"), UsageError);
  EXPECT_THROW(ParseNumber("--dpi", ""), UsageError);
  // A leading space is refused too, although strtod, for one, would skip it; the text must be a
  // number from its first character to its last.
  EXPECT_THROW(ParseNumber("--dpi", " 1"), UsageError);
}

TEST(CliOptionsTest, NaturalOrderReadsDigitRunsAsNumbers) {
  // Digits are compared by value, so 2 comes before 10 and "02" counts as 2. Case is ignored,
  // otherwise "Page2" would lead the list, as 'P' is less than 'a'. The whole path takes part:
  // "a/page3.png" is first because of its folder. "page.png" comes before "page1.png" because '.'
  // is less than '1'.
  std::vector<const char*> v = {"page10.png", "Page2.png",   "page1.png", "page02.png",
                                "page1b.png", "a/page3.png", "page.png"};
  SortImages(v, SortOrder::Natural);
  EXPECT_EQ(Strings(v),
            (std::vector<std::string>{"a/page3.png", "page.png", "page1.png", "page1b.png",
                                      "Page2.png", "page02.png", "page10.png"}));
  // Name order goes by byte values: "B" (0x42) before "a" (0x61), "b10" before "b9", and é last
  // because its first byte, C3, counts as 195. Compared as signed characters it would be negative
  // and come first.
  std::vector<const char*> n = {"b10", "b9", "a", "\xC3\xA9", "B"};
  SortImages(n, SortOrder::Name);
  EXPECT_EQ(Strings(n), (std::vector<std::string>{"B", "a", "b10", "b9", "\xC3\xA9"}));
  // Without sorting the order given is kept, and an image named twice stays in twice.
  std::vector<const char*> none = {"b", "a", "b"};
  SortImages(none, SortOrder::None);
  EXPECT_EQ(Strings(none), (std::vector<std::string>{"b", "a", "b"}));
}

TEST(CliOptionsTest, FlagsWithoutEffectAreFound) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> warned;  // the flags named, in order
  };
  // Scaling by a factor needs both --scale factor and a page size. Without the page size it is
  // --scale that is named, and --scale-factor is not reported a second time. A size of one's own
  // counts as a page size for --landscape. With aes-256 the key length has no effect, while
  // --allow still does and draws no warning.
  const Case cases[] = {
      {{"--scale-factor", "2"}, {"--scale-factor"}},
      {{"--scale", "factor", "--scale-factor", "2"}, {"--scale"}},
      {{"--scale", "factor", "--scale-factor", "2", "--page-size", "A4"}, {}},
      {{"--scale", "fit", "--scale-factor", "2", "--page-size", "A4"}, {"--scale-factor"}},
      {{"--landscape"}, {"--landscape"}},
      {{"--landscape", "--page-size", "100x50mm"}, {}},
      {{"--header-align", "left", "--footer-align", "right"}, {"--header-align", "--footer-align"}},
      {{"--header", "H", "--header-align", "left"}, {}},
      {{"--watermark-position", "3", "--watermark-size", "9"},
       {"--watermark-position", "--watermark-size"}},
      {{"--encryption", "aes-256", "--key-length", "40", "--allow", "print"}, {"--key-length"}},
      {{"--encrypt", "--key-length", "40", "--allow", "print"}, {}},
      {{"--encryption", "aes-256", "--allow", "print"}, {}},
      {{"--open"}, {}},
  };
  PageSizeCatalog catalog;
  for (const Case& c : cases) {
    // The output and the image are put around each case only because Parse refuses a line without
    // them; they must not cause warnings themselves.
    std::vector<std::string> args = {"-o", "out.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("a.jpg");
    CliConfig config = Parse(args);
    // The page size has to be resolved before the warnings are asked for, since some of them
    // depend on whether one was chosen.
    ResolvePageSizeArgument(config, catalog);
    std::vector<std::string> got;
    for (const std::string& w : IneffectiveFlagWarnings(config)) {
      // A warning begins with its flag, so the text up to the first space is the flag's name. The
      // lists are compared whole, which also catches a warning too many.
      got.push_back(w.substr(0, w.find(' ')));
    }
    EXPECT_EQ(got, c.warned) << testing::PrintToString(c.args);
  }
  // The same --open draws no warning in the table above, where the output is a file; a PDF sent to
  // standard output leaves no file to open.
  CliConfig toStdout = Parse({"-o", "-", "--open", "a.jpg"});
  EXPECT_EQ(IneffectiveFlagWarnings(toStdout),
            std::vector<std::string>{"--open has no effect with --output -"});
}

TEST(CliOptionsTest, PageSizesOfOnesOwnInMillimetres) {
  struct Case {
    const char* text;
    bool isSize;
    double w, h;
  };
  // Without a unit the numbers are millimetres, and units may be in capitals. An inch is 25.4 mm
  // and 72 points, so "72x144pt" is 25.4 by 50.8. Signs, exponents, a third number and a space
  // before the unit make the text no size at all; "A4" is none either, so it can still be looked
  // up as a name.
  for (const Case& c : std::vector<Case>{{"210x297mm", true, 210, 297},
                                         {"210x297", true, 210, 297},
                                         {"1.5x2CM", true, 15, 20},
                                         {"1x2in", true, 25.4, 50.8},
                                         {"72x144pt", true, 25.4, 50.8},
                                         {"A4", false, 0, 0},
                                         {"x", false, 0, 0},
                                         {"1x", false, 0, 0},
                                         {"-1x2", false, 0, 0},
                                         {"1x2x3", false, 0, 0},
                                         {"1e3x2", false, 0, 0},
                                         {"1x2 mm", false, 0, 0}}) {
    double w = 0, h = 0;
    EXPECT_EQ(ParseCustomPageSize(c.text, w, h), c.isSize) << c.text;
    // Width and height are compared only for a text that is a size; what they hold after a refusal
    // is not laid down here.
    if (c.isSize) {
      // The conversion from inches and points is done in floating point, so a tiny difference is
      // allowed.
      EXPECT_NEAR(w, c.w, 1e-9) << c.text;
      EXPECT_NEAR(h, c.h, 1e-9) << c.text;
    }
  }
  double w = 0, h = 0;
  // There are three outcomes: true for a size, false for a text of another form, and an exception
  // for a size that cannot be used, such as a width of 0 or a height of 6000 mm.
  EXPECT_THROW(ParseCustomPageSize("0x10", w, h), UsageError);
  EXPECT_THROW(ParseCustomPageSize("10x6000mm", w, h), UsageError);
}

TEST(CliOptionsTest, PasswordFlagsWithoutEncryptAreUsageErrors) {
  for (const char* flag : {"--user-password-file", "--owner-password-file"}) {
    try {
      Parse({"-o", "o.pdf", flag, "pw.txt", "a.jpg"});
      ADD_FAILURE() << flag << " accepted";
    } catch (const UsageError& e) {
      // The message is compared whole, so it must name the flag that was given and not the other
      // password flag.
      EXPECT_EQ(std::string(e.what()), std::string(flag) + " needs --encrypt");
    }
  }
  // Nothing in this test creates "pw", so parsing must accept the flag without needing the file.
  EXPECT_NO_THROW(Parse({"-o", "o.pdf", "--encrypt", "--user-password-file", "pw", "a.jpg"}));
}

TEST(CliLanguageTest, ChineseOnlyWhereTheLocaleOrTessalyLangSaysSo) {
  struct Case {
    const char* tessalyLang;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    CliLanguage expected;
  };
  const auto en = CliLanguage::English;
  const auto zh = CliLanguage::Chinese;
  // The first variable that has a say decides, in the order of the columns. An empty value counts
  // as not set, as the row with three empty strings shows. "zh" must be the whole language code:
  // "zh_TW" and "zh@pinyin" are Chinese, "zhx_CN" is not. LC_ALL=C is a decision for English, so
  // LANG is no longer asked.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, en},
      {nullptr, nullptr, nullptr, "C", en},
      {nullptr, nullptr, nullptr, "POSIX", en},
      {nullptr, nullptr, nullptr, "C.UTF-8", en},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", en},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", zh},
      {nullptr, nullptr, nullptr, "zh_TW", zh},
      {nullptr, nullptr, nullptr, "zh", zh},
      {nullptr, nullptr, nullptr, "zh@pinyin", zh},
      {nullptr, nullptr, nullptr, "zhx_CN", en},
      {"", "", "", "zh_CN.GB18030", zh},
      {nullptr, "C", nullptr, "zh_CN.UTF-8", en},
      {nullptr, nullptr, "zh_CN.UTF-8", "en_US.UTF-8", zh},
      {nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", nullptr, en},
      {"zh", nullptr, nullptr, "C", zh},
      {"en", "zh_CN.UTF-8", nullptr, nullptr, en},
      {"fr", nullptr, nullptr, "zh_CN.UTF-8", zh},  // a value it does not know: the locale decides
  };
  for (const Case& c : cases) {
    // A null pointer must not be made into a std::string, so an unset variable is shown as "-".
    SCOPED_TRACE(std::string(c.tessalyLang ? c.tessalyLang : "-") + " " +
                 (c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(ChooseCliLanguage(c.tessalyLang, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

TEST(TextOutTest, PrintableAndJson) {
  struct Case {
    std::string in, printable, json;
  };
  const Case cases[] = {
      {"plain/path.png", "plain/path.png", "\"plain/path.png\""},
      {"a\\b\"c", "a\\b\"c", "\"a\\\\b\\\"c\""},
      {"new\nline\ttab\rcr", "new\\nline\\ttab\\rcr", "\"new\\nline\\ttab\\rcr\""},
      {"esc\x1b[31m", "esc\\x1b[31m", "\"esc\\u001b[31m\""},
      {std::string("nul\0x", 5), "nul\\x00x", "\"nul\\u0000x\""},
      {"del\x7f", "del\\x7f", "\"del\\u007f\""},
      {"c1\xC2\x9B", "c1\\xc2\\x9b", "\"c1\\u009b\""},
      {"raw\x9B", "raw\\x9b", "\"raw\xEF\xBF\xBD\""},
      {"caf\xE9", "caf\\xe9", "\"caf\xEF\xBF\xBD\""},
      {"成功 é", "成功 é", "\"成功 é\""},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.in), c.printable) << c.in;
    EXPECT_EQ(JsonString(c.in), c.json) << c.in;
  }
  EXPECT_TRUE(IsUtf8("成功"));
  EXPECT_FALSE(IsUtf8("caf\xE9"));
  // Two lower-case digits for each byte, with a leading zero where needed; without it the bytes
  // could not be told apart again.
  EXPECT_EQ(Hex("\x01\xAB"), "01ab");
}

}  // namespace
}  // namespace tessaly::cli
