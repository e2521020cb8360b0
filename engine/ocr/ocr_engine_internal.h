// The engine behind TextRecogniser. It lives in a module of its own
// (libtessaly_tesseract.so, the only code that links Tesseract), which
// text_recogniser.cpp loads on first use, so that a run without text
// recognition never maps Tesseract and the libraries it pulls in.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ocr/recognised_text.h"

namespace tessaly {

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // The words of a grey picture (one byte a pixel, rows of `width` bytes)
  // at `dpi` pixels per inch; `cancel`, when set, stops it soon after it
  // turns true (nothing is returned then).
  virtual RecognisedText Recognise(const unsigned char* grey, uint32_t width, uint32_t height,
                                   int dpi, const std::atomic<bool>* cancel) = 0;
};

// The module's one entry point: an engine with `languages` loaded from
// `folder`, or null when the engine cannot start.
using MakeOcrEngineFunction = OcrEngine* (*)(const char* folder, const char* languages);
inline constexpr char kMakeOcrEngineSymbol[] = "TessalyMakeOcrEngine";

}  // namespace tessaly
