// Runs with a fontconfig configuration, written into a scratch folder and
// named by FONTCONFIG_FILE, that sees only the given font folders.
#pragma once

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {

// Noto Sans CJK (CFF outlines in a collection), DejaVu and Liberation.
inline const std::vector<std::string> kNotoDejaVuLiberation = {
    "/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/liberation"};

class OnlyFonts {
 public:
  explicit OnlyFonts(const std::vector<std::string>& folders) : saved_(FcConfigReference(nullptr)) {
    std::string conf =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        "<fontconfig>\n";
    for (const std::string& f : folders) conf += "  <dir>" + f + "</dir>\n";
    conf += "  <cachedir>" + (dir_ / "cache").string() + "</cachedir>\n</fontconfig>\n";
    file_ = (dir_ / "fonts.conf").string();
    WriteFile(file_, conf);
    if (const char* old = std::getenv("FONTCONFIG_FILE")) previous_ = old;
    setenv("FONTCONFIG_FILE", file_.c_str(), 1);
    FcConfig* config = FcInitLoadConfigAndFonts();
    EXPECT_NE(config, nullptr);
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);
  }
  ~OnlyFonts() {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
    if (previous_) {
      setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
    } else {
      unsetenv("FONTCONFIG_FILE");
    }
  }
  OnlyFonts(const OnlyFonts&) = delete;
  OnlyFonts& operator=(const OnlyFonts&) = delete;

  const std::string& file() const { return file_; }

 private:
  FcConfig* saved_;
  ScratchDir dir_;
  std::string file_;
  std::optional<std::string> previous_;
};

}  // namespace tessaly::test
