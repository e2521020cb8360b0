// Tesseract behind OcrEngine: built as the module libtessaly_tesseract.so.
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "engine/ocr/ocr_engine_internal.h"

namespace tessaly {
namespace {

// Called by Tesseract during recognition with the pointer set as cancel_this. Relaxed order is
// enough, as the flag announces no other data.
bool CancelRequested(void* cancel, int) {
  return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed);
}

class TesseractEngine final : public OcrEngine {
 public:
  bool Init(const char* folder, const char* languages) {
    // The pipeline's workers run in parallel; the engine's own threads
    // would only compete with them.
    omp_set_num_threads(1);
    omp_set_max_active_levels(0);
    if (api_.Init(folder, languages, tesseract::OEM_DEFAULT) != 0) return false;
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    api_.SetVariable("debug_file", "/dev/null");
    return true;
  }
  ~TesseractEngine() override { api_.End(); }

  RecognisedText Recognise(const unsigned char* grey, uint32_t width, uint32_t height, int dpi,
                           const std::atomic<bool>* cancel) override {
    RecognisedText out;
    // OpenMP keeps this setting per calling thread, and Recognise may run on a different thread
    // from Init.
    omp_set_num_threads(1);
    api_.SetImage(grey, static_cast<int>(width), static_cast<int>(height), 1,
                  static_cast<int>(width));
    api_.SetSourceResolution(dpi);
    tesseract::ETEXT_DESC monitor;
    if (cancel != nullptr) {
      monitor.cancel = &CancelRequested;
      monitor.cancel_this = const_cast<std::atomic<bool>*>(cancel);
    }
    const int status = api_.Recognize(&monitor);
    // The flag is read again because it may turn true without recognition reporting a failure.
    // `out` is still 0 x 0 with no words here.
    if (status != 0 || (cancel != nullptr && cancel->load())) {
      api_.Clear();
      return out;
    }
    out.width = width;
    out.height = height;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    int lineTop = 0;
    int lineBottom = 0;
    if (it) {
      do {
        // The line's box is fetched at its first word and kept for the words after it. If it
        // cannot be had, the zeros make the height test below fail and words keep their own boxes.
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          int l = 0, r = 0;
          if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &lineTop, &r, &lineBottom)) {
            lineTop = lineBottom = 0;
          }
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        // In a do-while, `continue` jumps to the condition, so the iterator still moves to the
        // next word.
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
          // On a line from 100 to 140, a word from 110 to 130 becomes 100 to 140; min and max keep
          // a word that reaches beyond its line whole.
          w.top = std::min(w.top, lineTop);
          w.bottom = std::max(w.bottom, lineBottom);
        }
        if (w.right <= w.left || w.bottom <= w.top) continue;
        out.words.push_back(std::move(w));
      } while (it->Next(tesseract::RIL_WORD));
    }
    // Drops the picture and its results but keeps the loaded languages for the next call.
    api_.Clear();
    return out;
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace
}  // namespace tessaly

// C linkage keeps the name unmangled, so it matches kMakeOcrEngineSymbol. The caller owns the
// engine returned; one that fails Init is destroyed here.
extern "C" __attribute__((visibility("default"))) tessaly::OcrEngine* TessalyMakeOcrEngine(
    const char* folder, const char* languages) {
  auto engine = std::make_unique<tessaly::TesseractEngine>();
  if (!engine->Init(folder, languages)) return nullptr;
  return engine.release();
}
