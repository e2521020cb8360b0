// Command-line parsing into the settings record, and the natural order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/language.h"
#include "cli/options.h"
#include "cli/text_out.h"
#include "settings/page_size_catalog.h"

namespace tessaly::cli {
namespace {

CliConfig Parse(std::vector<std::string> args) {
  std::vector<const char*> argv = {"tessaly-cli"};
  for (auto& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CliOptionsTest, DefaultsAreTheRecordsDefaults) {
  CliConfig c = Parse({"-o", "out.pdf", "a.jpg"});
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
  EXPECT_EQ(s.encrypt + s.allowPrint + s.allowCopy + s.allowModify + s.landscape, 0);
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
  EXPECT_EQ(s.outputPath, "dir/");
  EXPECT_EQ(s.outputType, 1);
  EXPECT_EQ(s.landscape, 1);
  EXPECT_EQ(s.scaleMode, 2);
  EXPECT_EQ(s.scaleFactor, 2.5);
  EXPECT_EQ(s.dpi, 300);
  EXPECT_EQ(s.marginTopMm, 7);
  EXPECT_EQ(s.marginBottomMm, 7);
  EXPECT_EQ(s.marginRightMm, 7);
  EXPECT_EQ(s.marginLeftMm, 3);
  EXPECT_EQ(s.headerText, "H");
  EXPECT_EQ(s.headerAlign, 2);
  EXPECT_EQ(s.footerText, "F");
  EXPECT_EQ(s.footerAlign, 1);
  EXPECT_EQ(s.watermarkText, "W");
  EXPECT_EQ(s.watermarkPosition, 8);
  EXPECT_EQ(s.watermarkSizeMm, 6);
  EXPECT_EQ(s.title + s.subject + s.author + s.keywords + s.creator, "TSAKC");
  EXPECT_EQ(s.encrypt, 1);
  EXPECT_EQ(s.key128, 0);
  EXPECT_EQ(s.allowPrint, 1);
  EXPECT_EQ(s.allowCopy, 0);
  EXPECT_EQ(s.allowModify, 1);
  EXPECT_EQ(c.run.jobs, 3);
  EXPECT_EQ(c.sort, SortOrder::Natural);
  EXPECT_EQ(c.overwrite, OverwriteAnswer::Yes);
  EXPECT_EQ(c.images, std::vector<std::string>{"x.png"});
}

TEST(CliOptionsTest, BadValuesAreUsageErrorsNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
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
  EXPECT_EQ(FlagForSetting("noSuchField"), "noSuchField");
}

TEST(CliOptionsTest, NumbersUseTheCLocaleWhateverTheEnvironment) {
  EXPECT_EQ(ParseNumber("--dpi", "72.5"), 72.5);
  EXPECT_EQ(ParseNumber("--dpi", "-3"), -3);
  EXPECT_EQ(ParseNumber("--dpi", "1e2"), 100);
  EXPECT_THROW(ParseNumber("--dpi", "72,5"), UsageError);
  EXPECT_THROW(ParseNumber("--dpi", ""), UsageError);
  EXPECT_THROW(ParseNumber("--dpi", " 1"), UsageError);
}

TEST(CliOptionsTest, NaturalOrderReadsDigitRunsAsNumbers) {
  std::vector<std::string> v = {"page10.png", "Page2.png",   "page1.png", "page02.png",
                                "page1b.png", "a/page3.png", "page.png"};
  SortImages(v, SortOrder::Natural);
  EXPECT_EQ(v, (std::vector<std::string>{"a/page3.png", "page.png", "page1.png", "page1b.png",
                                         "Page2.png", "page02.png", "page10.png"}));
  std::vector<std::string> n = {"b10", "b9", "a"};
  SortImages(n, SortOrder::Name);
  EXPECT_EQ(n, (std::vector<std::string>{"a", "b10", "b9"}));
  std::vector<std::string> none = {"b", "a", "b"};
  SortImages(none, SortOrder::None);
  EXPECT_EQ(none, (std::vector<std::string>{"b", "a", "b"}));
}

TEST(CliOptionsTest, FlagsWithoutEffectAreFound) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> warned;  // the flags named, in order
  };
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
    std::vector<std::string> args = {"-o", "out.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("a.jpg");
    CliConfig config = Parse(args);
    ResolvePageSizeArgument(config, catalog);
    std::vector<std::string> got;
    for (const std::string& w : IneffectiveFlagWarnings(config)) {
      got.push_back(w.substr(0, w.find(' ')));
    }
    EXPECT_EQ(got, c.warned) << testing::PrintToString(c.args);
  }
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
    if (c.isSize) {
      EXPECT_NEAR(w, c.w, 1e-9) << c.text;
      EXPECT_NEAR(h, c.h, 1e-9) << c.text;
    }
  }
  double w = 0, h = 0;
  EXPECT_THROW(ParseCustomPageSize("0x10", w, h), UsageError);
  EXPECT_THROW(ParseCustomPageSize("10x6000mm", w, h), UsageError);
}

TEST(CliOptionsTest, PasswordFlagsWithoutEncryptAreUsageErrors) {
  for (const char* flag : {"--user-password-file", "--owner-password-file"}) {
    try {
      Parse({"-o", "o.pdf", flag, "pw.txt", "a.jpg"});
      ADD_FAILURE() << flag << " accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(flag) + " needs --encrypt");
    }
  }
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
  EXPECT_EQ(Hex("\x01\xAB"), "01ab");
}

}  // namespace
}  // namespace tessaly::cli
