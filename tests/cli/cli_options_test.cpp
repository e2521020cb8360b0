// Command-line parsing into the settings record, and the natural order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"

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
  CliConfig c = Parse({"-o", "dir", "--separate", "--landscape", "--scale", "factor",
                       "--scale-factor", "2.5", "--dpi", "300", "--margins", "7",
                       "--margin-left", "3", "--header", "H", "--header-align", "right",
                       "--footer", "F", "--footer-align", "centre", "--watermark", "W",
                       "--watermark-position", "8", "--watermark-size", "6", "--title", "T",
                       "--subject", "S", "--author", "A", "--keywords", "K", "--creator", "C",
                       "--encrypt", "--key-length", "40", "--allow", "print,modify", "-j", "3",
                       "--sort", "natural", "-y", "x.png"});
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
  std::vector<std::string> v = {"page10.png", "Page2.png", "page1.png", "page02.png",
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

}  // namespace
}  // namespace tessaly::cli
