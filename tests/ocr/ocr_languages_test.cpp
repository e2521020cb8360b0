// The languages the window offers for text recognition: the data files in
// the language folder, found as the check before a run finds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ocr/text_recogniser.h"
#include "tests/support/test_support.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Points TESSDATA_PREFIX at a fresh folder for the test's lifetime.
class LanguageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TESSDATA_PREFIX");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    folder_ = scratch_ / "tessdata";
    fs::create_directories(folder_);
    setenv("TESSDATA_PREFIX", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("TESSDATA_PREFIX", saved_.c_str(), 1);
    } else {
      unsetenv("TESSDATA_PREFIX");
    }
  }
  void File(const std::string& name) { std::ofstream(folder_ / name) << "data"; }

  test::ScratchDir scratch_;
  fs::path folder_;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(LanguageFolder, TheDataFilesThatARunWouldTake) {
  File("eng.traineddata");
  File("chi_sim.traineddata");
  File("deu-frak.traineddata");
  File("osd.traineddata");                            // orientation detection, not a language
  File("notes.txt");                                  // not language data
  File(".traineddata");                               // no name
  File("eng chi.traineddata");                        // not one of Tesseract's names
  File("fra.traineddata.part");                       // not finished
  fs::create_directory(folder_ / "spa.traineddata");  // a folder
  fs::create_symlink(folder_ / "eng.traineddata", folder_ / "en.traineddata");
  fs::create_symlink(folder_ / "gone", folder_ / "ita.traineddata");  // dangling
  const std::vector<std::string> want = {"chi_sim", "deu-frak", "en", "eng"};
  EXPECT_EQ(InstalledLanguages(), want);
  // Each one listed passes the check before a run.
  for (const std::string& language : InstalledLanguages()) {
    EXPECT_EQ(LanguageProblem(language), "") << language;
  }
  EXPECT_NE(LanguageProblem("spa"), "");
}

TEST_F(LanguageFolder, NoneWhenTheFolderIsEmptyOrMissing) {
  EXPECT_TRUE(InstalledLanguages().empty());
  fs::remove_all(folder_);
  EXPECT_TRUE(InstalledLanguages().empty());
}

}  // namespace
}  // namespace tessaly
