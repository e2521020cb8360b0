// The field table against what iterates it: the record's defaults, the
// document-ID digest and the command line's flags.
#include "settings/setting_fields.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessaly
