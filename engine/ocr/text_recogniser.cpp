#include "engine/ocr/text_recogniser.h"

#include <dirent.h>
#include <omp.h>
#include <sys/stat.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace tessaly {

std::vector<std::string> SplitLanguages(const std::string& languages) {
  std::vector<std::string> out;
  std::string current;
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
    if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
    const std::string name = file.substr(0, file.size() - suffix.size());
    struct stat st {};
    if (name == "osd" || SplitLanguages(name).size() != 1) continue;
    if (stat((folder + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(name);
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

struct TextRecogniser::Impl {
  tesseract::TessBaseAPI api;
};

TextRecogniser::TextRecogniser(const std::string& languages)
    : impl_(std::make_unique<Impl>()), languages_(languages) {
  // The pipeline's workers run in parallel; the engine's own threads would
  // only compete with them.
  omp_set_num_threads(1);
  omp_set_max_active_levels(0);
  const std::string folder = LanguageDataFolder();
  if (impl_->api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
    throw std::runtime_error("the text recognition engine could not load \"" + languages + "\"");
  }
  impl_->api.SetPageSegMode(tesseract::PSM_AUTO);
  impl_->api.SetVariable("debug_file", "/dev/null");
}

TextRecogniser::~TextRecogniser() { impl_->api.End(); }

namespace {

bool CancelRequested(void* cancel, int) {
  return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed);
}

}  // namespace

RecognisedText TextRecogniser::Recognise(const imaging::Frame& frame, double dpi,
                                         const std::atomic<bool>* cancel) {
  RecognisedText out;
  if (frame.empty()) return out;
  omp_set_num_threads(1);
  std::vector<unsigned char> grey;
  const unsigned char* data = frame.pixels.data();
  if (frame.kind != imaging::PixelKind::Gray8) {
    const size_t n = static_cast<size_t>(frame.width) * frame.height;
    grey.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* p = data + 3 * i;
      grey[i] =
          static_cast<unsigned char>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
    }
    data = grey.data();
  }
  tesseract::TessBaseAPI& api = impl_->api;
  api.SetImage(data, static_cast<int>(frame.width), static_cast<int>(frame.height), 1,
               static_cast<int>(frame.width));
  const int resolution = dpi >= 70 && dpi <= 2400 ? static_cast<int>(dpi + 0.5) : 300;
  api.SetSourceResolution(resolution);
  tesseract::ETEXT_DESC monitor;
  if (cancel != nullptr) {
    monitor.cancel = &CancelRequested;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
  }
  const int status = api.Recognize(&monitor);
  if (status != 0 || (cancel != nullptr && cancel->load())) {
    api.Clear();
    return out;
  }
  out.width = frame.width;
  out.height = frame.height;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  int lineTop = 0;
  int lineBottom = 0;
  if (it) {
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        int l = 0, r = 0;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &lineTop, &r, &lineBottom)) {
          lineTop = lineBottom = 0;
        }
      }
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (!text || text[0] == '\0') continue;
      std::string word(text.get());
      // Words of spaces only carry nothing to find.
      if (word.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      RecognisedWord w;
      w.text = std::move(word);
      if (!it->BoundingBox(tesseract::RIL_WORD, &w.left, &w.top, &w.right, &w.bottom)) continue;
      // The line's height: its words share one size and baseline, so that
      // readers keep them on one line, in order.
      if (lineBottom > lineTop) {
        w.top = std::min(w.top, lineTop);
        w.bottom = std::max(w.bottom, lineBottom);
      }
      if (w.right <= w.left || w.bottom <= w.top) continue;
      out.words.push_back(std::move(w));
    } while (it->Next(tesseract::RIL_WORD));
  }
  api.Clear();
  return out;
}

TextRecogniser& ThreadRecogniser(const std::string& languages) {
  thread_local std::map<std::string, std::unique_ptr<TextRecogniser>> recognisers;
  std::unique_ptr<TextRecogniser>& r = recognisers[languages];
  if (!r) r = std::make_unique<TextRecogniser>(languages);
  return *r;
}

}  // namespace tessaly
