// The field table against what iterates it: the record's defaults, the
// document-ID digest and the command line's flags.
#include "settings/setting_fields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "engine/run/document_id.h"

namespace tessaly {
namespace {

// A value other than the default, of the member's type.
void Change(ConversionSettings& s, const SettingField& f) {
  std::visit(
      [&s](auto member) {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s.*member += "x";
        } else {
          s.*member = s.*member + 1;
        }
      },
      f.member);
}

TEST(SettingFields, DefaultsAreTheRecords) {
  const ConversionSettings fresh;
  for (const SettingField& f : SettingFields()) {
    EXPECT_EQ(FieldText(fresh, f), f.defaultText) << f.name;
  }
}

TEST(SettingFields, EachNamesOneMemberOnce) {
  std::set<std::string> names;
  const ConversionSettings fresh;
  for (const SettingField& f : SettingFields()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_EQ(FindSettingField(f.name), &f);
    // Changing the member changes this field's text and no other's.
    ConversionSettings one;
    Change(one, f);
    for (const SettingField& g : SettingFields()) {
      EXPECT_EQ(FieldText(one, g) != FieldText(fresh, g), &g == &f) << f.name << " / " << g.name;
    }
  }
  EXPECT_EQ(FindSettingField("noSuchField"), nullptr);
}

// A field that decides the output's bytes changes the document IDs; the
// output's path and the passwords do not.
TEST(SettingFields, TheDigestTakesExactlyTheFieldsThatDecideTheOutput) {
  const RunOptions options;
  const LocalTime now;
  const std::string base = ReproducibleRunDigest(ConversionSettings{}, options, {}, now, {});
  for (const SettingField& f : SettingFields()) {
    ConversionSettings s;
    Change(s, f);
    EXPECT_EQ(ReproducibleRunDigest(s, options, {}, now, {}) != base, f.digest != FieldDigest::None)
        << f.name;
  }
}

// Every flag of the table is one tessaly-cli takes, and is the one it names
// the field by.
TEST(SettingFields, TheCommandLineTakesEveryFlag) {
  const char* argv[] = {"tessaly-cli", "--help"};
  const cli::CliConfig help = cli::ParseCommandLine(2, argv);
  for (const SettingField& f : SettingFields()) {
    if (*f.cliFlag == '\0') continue;
    EXPECT_NE(help.helpText.find(std::string(f.cliFlag) + " "), std::string::npos) << f.name;
    EXPECT_EQ(cli::FlagForSetting(f.name), f.cliFlag);
  }
}

// Every flag of the table sets its field: a plain one (a text, a number, a
// 0/1 flag) by its type alone, and nothing else with it; the others by a
// value given here.
TEST(SettingFields, EachFlagSetsItsField) {
  const std::map<std::string, std::vector<std::string>> special = {
      {"allowPrint", {"--encrypt", "--allow", "print"}},
      {"allowCopy", {"--encrypt", "--allow", "copy"}},
      {"allowModify", {"--encrypt", "--allow", "modify"}},
      {"key128", {"--encrypt", "--key-length", "40"}},
      {"dpi", {"--dpi", "300"}},
      {"headerAlign", {"--header-align", "right"}},
      {"footerAlign", {"--footer-align", "center"}},
      {"watermarkPosition", {"--watermark-position", "4"}},
      {"scaleMode", {"--scale", "factor"}},
      {"scaleFactor", {"--scale-factor", "2"}},
      {"outputType", {"--separate"}},
      {"aes256", {"--encryption", "aes-256"}},
      {"dpiFromImage", {"--dpi", "image"}},
  };
  // Read from files, or resolved against the catalogue after parsing.
  const std::set<std::string> later = {"userPassword", "ownerPassword", "pageSizeIndex"};
  const auto parse = [](const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"tessaly-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back("in.png");
    return cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data()).settings;
  };
  const ConversionSettings base = parse({"-o", "out.pdf"});
  for (const SettingField& f : SettingFields()) {
    if (*f.cliFlag == '\0' || later.count(f.name)) continue;
    SCOPED_TRACE(f.name);
    std::vector<std::string> args;
    const auto row = special.find(f.name);
    const bool plain = row == special.end();
    if (!plain) {
      args = row->second;
    } else if (std::holds_alternative<std::string ConversionSettings::*>(f.member)) {
      args = {f.cliFlag, "x"};
    } else if (std::holds_alternative<double ConversionSettings::*>(f.member)) {
      args = {f.cliFlag, "3.5"};
    } else {
      args = {f.cliFlag};
    }
    if (std::string(f.name) != "outputPath") args.insert(args.end(), {"-o", "out.pdf"});
    const ConversionSettings s = parse(args);
    EXPECT_NE(FieldText(s, f), FieldText(base, f));
    for (const SettingField& g : SettingFields()) {
      if (plain && &g != &f) {
        EXPECT_EQ(FieldText(s, g), FieldText(base, g)) << g.name;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
