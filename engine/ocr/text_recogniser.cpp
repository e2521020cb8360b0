/*
 * Checks language lists against the data files on disk and runs text recognition through an engine
 * made by a separately loaded module. LanguageProblem and InstalledLanguages both rely on
 * SplitLanguages and LanguageDataFolder, so they agree on names and places. A TextRecogniser gets
 * its engine from the module's entry point, which is looked up once for the process, and turns
 * frames into grey bytes before passing them on. ThreadRecogniser keeps one recogniser for each
 * thread and language list, so engines obtained through it need no lock.
 */
#include "engine/ocr/text_recogniser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "base/program_module.h"
#include "engine/ocr/ocr_engine_internal.h"

namespace tessaly {

std::vector<std::string> SplitLanguages(const std::string& languages) {
  std::vector<std::string> out;
  std::string current;
  // Runs one step past the end so that the last name is closed like the others. "eng+" therefore
  // ends on an empty name and gives an empty list, as does "".
  for (size_t i = 0; i <= languages.size(); ++i) {
    if (i == languages.size() || languages[i] == '+') {
      if (current.empty()) return {};
      out.push_back(current);
      current.clear();
      continue;
    }
    const char c = languages[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return {};
    current.push_back(c);
  }
  return out;
}

std::string LanguagePackage(const std::string& language) {
  std::string name = "tesseract-ocr-";
  for (char c : language) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name.push_back(c);
  }
  return name;
}

std::string LanguageDataFolder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string LanguageProblem(const std::string& languages) {
  const std::vector<std::string> names = SplitLanguages(languages);
  if (names.empty()) {
    return "\"" + languages +
           "\" is not a list of languages (Tesseract's names joined by '+', e.g. eng or "
           "chi_sim+eng)";
  }
  const std::string folder = LanguageDataFolder();
  for (const std::string& name : names) {
    struct stat st {};
    const std::string file = folder + "/" + name + ".traineddata";
    // stat follows symbolic links, so a link to a regular file counts as installed.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return "no text recognition data for the language \"" + name + "\" (" + file +
             " is missing; the Debian package " + LanguagePackage(name) + " provides it)";
    }
  }
  return {};
}

std::vector<std::string> InstalledLanguages() {
  std::vector<std::string> out;
  const std::string folder = LanguageDataFolder();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  const std::string suffix = ".traineddata";
  while (const dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    // The size test refuses a file called just ".traineddata", which would leave an empty name.
    if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
    const std::string name = file.substr(0, file.size() - suffix.size());
    struct stat st {};
    // Keeps names that can be asked for: "a+b" would split into two languages and "a.b" into none.
    if (name == "osd" || SplitLanguages(name).size() != 1) continue;
    if (stat((folder + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(name);
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The engine module's entry point, loaded once (LoadProgramModule). Null,
// with the reason in `problem`, when it cannot load.
MakeOcrEngineFunction EngineMaker(std::string& problem) {
  static std::once_flag once;
  static MakeOcrEngineFunction maker = nullptr;
  static std::string loadProblem;
  // When loading gives null it is not tried again: later calls get the same null and the stored
  // reason.
  std::call_once(once, [] {
    // Kept loaded for the process: the engines made from it live until
    // their threads end.
    maker = reinterpret_cast<MakeOcrEngineFunction>(
        LoadProgramModule(TESSALY_OCR_MODULE, kMakeOcrEngineSymbol, loadProblem));
  });
  problem = loadProblem;
  return maker;
}

}  // namespace

struct TextRecogniser::Impl {
  std::unique_ptr<OcrEngine> engine;
};

// The two failures are told apart: the module did not load, or it loaded but its engine did not
// accept the languages.
TextRecogniser::TextRecogniser(const std::string& languages)
    : impl_(std::make_unique<Impl>()), languages_(languages) {
  std::string problem;
  const MakeOcrEngineFunction make = EngineMaker(problem);
  if (make == nullptr) {
    throw std::runtime_error("the text recognition engine is missing: " + problem);
  }
  impl_->engine.reset(make(LanguageDataFolder().c_str(), languages.c_str()));
  if (!impl_->engine) {
    throw std::runtime_error("the text recognition engine could not load \"" + languages + "\"");
  }
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
TextRecogniser::~TextRecogniser() = default;

RecognisedText TextRecogniser::Recognise(const imaging::Frame& frame, double dpi,
                                         const std::atomic<bool>* cancel) {
  if (frame.empty()) return {};
  std::vector<unsigned char> grey;
  const unsigned char* data = frame.pixels.data();
  if (frame.kind != imaging::PixelKind::Gray8) {
    const size_t n = static_cast<size_t>(frame.width) * frame.height;
    grey.resize(n);
    // Any kind but Gray8 is read as three bytes a pixel. The weights add up to 1000 and the 500
    // rounds to nearest: white stays 255, and (255, 0, 0) gives 76745 / 1000 = 76.
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* p = data + 3 * i;
      grey[i] =
          static_cast<unsigned char>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
    }
    data = grey.data();
  }
  // 72.4 becomes 72, while 0, 5000 or a NaN fall outside the range and give 300.
  const int resolution = dpi >= 70 && dpi <= 2400 ? static_cast<int>(dpi + 0.5) : 300;
  return impl_->engine->Recognise(data, frame.width, frame.height, resolution, cancel);
}

// The reference stays valid while the thread lives, as adding to a map does not move its other
// entries. If the constructor throws, the entry stays null and the next call tries again.
TextRecogniser& ThreadRecogniser(const std::string& languages) {
  thread_local std::map<std::string, std::unique_ptr<TextRecogniser>> recognisers;
  std::unique_ptr<TextRecogniser>& r = recognisers[languages];
  if (!r) r = std::make_unique<TextRecogniser>(languages);
  return *r;
}

}  // namespace tessaly
